#pragma once

namespace qcs::ads {

// The page script the ad web view runs in pages of the rich-media standard
// "mraid": the creative's interface (window.mraid) and the transport to and
// from native code (window.mraidbridge). Commands leave the page as
// "js-call:" frame requests; the native side calls
// window.mraidbridge.fireChangeEvent, fireReadyEvent and fireErrorEvent.
// Defined once per page: running it again in the same page does nothing.
const char* mraidPageScript();

// The page script of the standard "quilm": Quilm.Halvern.Ads.trackImpression
// and trackClick as "js-call:track?..." requests. A page's own objects stay.
const char* quilmBindingScript();

}  // namespace qcs::ads
