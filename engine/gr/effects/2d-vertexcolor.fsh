precision mediump float;

uniform float ALPHA_FACTOR;
varying vec4 colour;
varying float saturation;

void main()
{
    float grey = dot(colour.rgb, vec3(0.299, 0.587, 0.114));
    gl_FragColor = vec4(mix(vec3(grey), colour.rgb, saturation), colour.a * ALPHA_FACTOR);
}
