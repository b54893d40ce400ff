// A full-screen overlay; the fragment shader needs each point's place on
// the screen in clip units.
attribute vec4 DT_POSITION;
uniform mat4 TOTALTM;
varying vec2 screenPos;

void main()
{
    gl_Position = TOTALTM * DT_POSITION;
    screenPos = gl_Position.xy / gl_Position.w;
}
