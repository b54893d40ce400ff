// A tiling texture cut out by a mask: DT_TEX0 addresses the tiling texture
// (BASEMAP, repeating), DT_TEX1 the mask (BASEMAP1).
attribute vec4 DT_POSITION;
attribute vec4 DT_TEX0;
attribute vec4 DT_TEX1;
uniform mat4 TOTALTM;
varying vec2 texCoord;
varying vec2 maskCoord;

void main()
{
    texCoord = DT_TEX0.xy;
    maskCoord = DT_TEX1.xy;
    gl_Position = TOTALTM * DT_POSITION;
}
