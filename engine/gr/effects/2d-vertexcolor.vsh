// Untextured quads and lines: position in clip space (through TOTALTM) and
// the vertex colour; the saturation from the batch or per vertex.
attribute vec4 DT_POSITION;
attribute vec4 DT_DIFFUSE;
attribute float DT_TEX1;
uniform mat4 TOTALTM;
uniform float COLOR_SATURATION;
uniform float SATURATION_PER_VERTEX;
varying vec4 colour;
varying float saturation;

void main()
{
    colour = DT_DIFFUSE;
    saturation = mix(COLOR_SATURATION, DT_TEX1, SATURATION_PER_VERTEX);
    gl_Position = TOTALTM * DT_POSITION;
}
