// Image quads: position in clip space (through TOTALTM), texture
// coordinates, an optional colour (white when the vertex has none) and the
// saturation, from the batch or per vertex.
attribute vec4 DT_POSITION;
attribute vec2 DT_TEX0;
attribute vec4 DT_DIFFUSE;
attribute float DT_TEX1;
uniform mat4 TOTALTM;
uniform float COLOR_SATURATION;
uniform float SATURATION_PER_VERTEX;
varying vec2 texCoord;
varying vec4 colour;
varying float saturation;

void main()
{
    texCoord = DT_TEX0;
    colour = DT_DIFFUSE;
    saturation = mix(COLOR_SATURATION, DT_TEX1, SATURATION_PER_VERTEX);
    gl_Position = TOTALTM * DT_POSITION;
}
