precision mediump float;

uniform sampler2D BASEMAP;
uniform float ALPHA_FACTOR;
varying vec2 texCoord;
varying vec4 colour;
varying float saturation;

void main()
{
    vec4 c = texture2D(BASEMAP, texCoord) * colour;
    float grey = dot(c.rgb, vec3(0.299, 0.587, 0.114));
    gl_FragColor = vec4(mix(vec3(grey), c.rgb, saturation), c.a * ALPHA_FACTOR);
}
