precision mediump float;

// The texture's colours inverted, then modulated by the vertex colour.
uniform sampler2D BASEMAP;
uniform float ALPHA_FACTOR;
varying vec2 texCoord;
varying vec4 colour;

void main()
{
    vec4 c = texture2D(BASEMAP, texCoord);
    gl_FragColor = vec4((vec3(1.0) - c.rgb) * colour.rgb, c.a * colour.a * ALPHA_FACTOR);
}
