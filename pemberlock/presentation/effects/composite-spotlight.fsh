precision mediump float;

// Darkness everywhere but a soft bright spot. The position comes in screen
// orientation (y grows downwards), clip space has y upwards.
uniform vec4 SPOTLIGHT_POSITION;
varying vec2 screenPos;

void main()
{
    float d = distance(screenPos, vec2(SPOTLIGHT_POSITION.x, -SPOTLIGHT_POSITION.y));
    gl_FragColor = vec4(0.0, 0.0, 0.0, 0.9 * smoothstep(0.15, 0.6, d));
}
