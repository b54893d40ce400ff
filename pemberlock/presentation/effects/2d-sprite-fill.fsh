precision mediump float;

// The vertex colour wherever the texture has coverage.
uniform sampler2D BASEMAP;
uniform float ALPHA_FACTOR;
varying vec2 texCoord;
varying vec4 colour;

void main()
{
    gl_FragColor = vec4(colour.rgb, texture2D(BASEMAP, texCoord).a * colour.a * ALPHA_FACTOR);
}
