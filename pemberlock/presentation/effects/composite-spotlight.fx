technique Default
{
    pass P0
    {
        VertexShader = composite-spotlight.vsh ;
        PixelShader = composite-spotlight.fsh ;
        EnableCulling = FALSE ;
        EnableDepthTest = FALSE ;
        EnableDepthMask = FALSE ;
        EnableBlending = TRUE ;
        BlendFuncSrc = SRC_ALPHA ;
        BlendFuncDst = ONE_MINUS_SRC_ALPHA ;
    }
}
