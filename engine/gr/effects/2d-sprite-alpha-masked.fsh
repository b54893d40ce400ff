precision mediump float;

uniform sampler2D BASEMAP;
uniform sampler2D BASEMAP1;
uniform float ALPHA_FACTOR;
varying vec2 texCoord;
varying vec2 maskCoord;

void main()
{
    vec4 c = texture2D(BASEMAP, texCoord);
    gl_FragColor = vec4(c.rgb, c.a * texture2D(BASEMAP1, maskCoord).a * ALPHA_FACTOR);
}
