/*
 * Holds two page scripts as constant text and hands each out through its own function; nothing
 * here runs them. Both send commands to native code the same way: an IFRAME whose src is
 * "js-call:" plus the message is added to the document and removed at once, so the load request
 * itself carries the message and no element stays behind. In the first script traffic also comes
 * back: native calls on window.mraidbridge update variables private to the script, which the
 * window.mraid getters read, and some of these changes are broadcast to the creative's listeners.
 * The second script only sends.
 */
#include "cloud/ads/MraidPageScript.h"

namespace qcs::ads {

namespace {

// The state variable changes only through bridge.fireChangeEvent: expand, resize and close just
// send a command, and getState() stays the same until native code reports back. The step from
// loading to default broadcasts no stateChange; fireReadyEvent is the separate call for that
// moment. defaultPosition follows the reported positions until one has a width other than 0, so
// widths of 0, 320 and 480 leave it at 320. maxSize also fills the expand size until the page sets
// a width or height itself. Properties are checked as a whole before copying: a resize width of 49
// (the least is 50) changes nothing and broadcasts an error.
const char MRAID[] = R"JS((function (window) {
  'use strict';
  if (window.mraidbridge && window.mraid) return;
  var document = window.document;
  var bridge = window.mraidbridge = {};
  var mraid = window.mraid = {};

  var STATES = mraid.STATES = {
    LOADING: 'loading', DEFAULT: 'default', RESIZED: 'resized', EXPANDED: 'expanded', HIDDEN: 'hidden'
  };
  var EVENTS = mraid.EVENTS = {
    ERROR: 'error', READY: 'ready', VIEWABLECHANGE: 'viewableChange', STATECHANGE: 'stateChange',
    SIZECHANGE: 'sizeChange'
  };
  mraid.CLOSE_BUTTON_POSITION = {
    TOPLEFT: 'top-left', TOPRIGHT: 'top-right', CENTER: 'center', BOTTOMLEFT: 'bottom-left',
    BOTTOMRIGHT: 'bottom-right', TOPCENTER: 'top-center', BOTTOMCENTER: 'bottom-center'
  };
  mraid.VERSION = '2.0';

  var resizeProperties = { width: -1, height: -1, offsetX: -1, offsetY: -1,
                           customClosePosition: 'top-right', allowOffscreen: true };
  var resizePropertiesSet = false;
  var expandProperties = { width: -1, height: -1, useCustomClose: false, isModal: true };
  var expandSizeSetByPage = false;
  var customCloseSetByPage = false;
  var currentPosition = { x: 0, y: 0, width: 0, height: 0 };
  var defaultPosition = {};
  var maxSize = { width: 0, height: 0 };
  var orientationProperties = { allowOrientationChange: false, forceOrientation: 'none' };
  var supportedFeatures = {};
  var screenSize = { width: -1, height: -1 };
  var listeners = {};
  var state = STATES.LOADING;
  var placementType = 'unknown';
  var viewable = false;

  function has(object, key) { return Object.prototype.hasOwnProperty.call(object, key); }
  function copyInto(target, source) {
    for (var key in source) if (has(source, key)) target[key] = source[key];
  }
  function isKnownEvent(name) {
    for (var key in EVENTS) if (has(EVENTS, key) && EVENTS[key] === name) return true;
    return false;
  }

  // Listeners of one event, keyed by their source text. An engine that
  // gives no source for a function (its text is a placeholder) keys it by
  // itself, so different functions stay different.
  function keyOf(listener) { return String(listener); }
  function isSourceText(key) {
    return key.indexOf('[ecmascript code]') < 0 && key.indexOf('[native code]') < 0;
  }
  function ListenerSet() {
    this.members = [];
    this.count = 0;
  }
  ListenerSet.prototype.find = function (listener) {
    var key = keyOf(listener);
    for (var i = 0; i < this.members.length; i++) {
      var m = this.members[i];
      if (m.listener === listener || (m.key === key && isSourceText(key))) return i;
    }
    return -1;
  };
  ListenerSet.prototype.add = function (listener) {
    if (this.find(listener) >= 0) return;
    this.members.push({ key: keyOf(listener), listener: listener });
    this.count++;
  };
  ListenerSet.prototype.remove = function (listener) {
    var i = this.find(listener);
    if (i < 0) return false;
    this.members.splice(i, 1);
    this.count--;
    return true;
  };
  ListenerSet.prototype.broadcast = function (args) {
    var members = this.members.slice();
    try {
      for (var i = 0; i < members.length; i++) members[i].listener.apply(mraid, args);
    } catch (e) {
      // A throwing listener ends this broadcast.
    }
  };

  function broadcast(event) {
    var set = listeners[event];
    if (set) set.broadcast(Array.prototype.slice.call(arguments, 1));
  }
  function error(message, action) { broadcast(EVENTS.ERROR, message, action); }

  // The transport.
  bridge.callNative = function (message) {
    var frame = document.createElement('IFRAME');
    frame.setAttribute('src', 'js-call:' + message);
    document.documentElement.appendChild(frame);
    frame.parentNode.removeChild(frame);
    frame = null;
  };
  bridge.close = function () { bridge.callNative('close'); };
  bridge.expand = function (url, properties) {
    bridge.callNative('expand' + '?url=' + encodeURIComponent(url === undefined || url === null ? '' : url) +
                      '&width=' + properties.width + '&height=' + properties.height +
                      '&useCustomClose=' + properties.useCustomClose);
  };
  bridge.open = function (url) { bridge.callNative('open?url=' + encodeURIComponent(url)); };
  bridge.playVideo = function (url) { bridge.callNative('playVideo?url=' + encodeURIComponent(url)); };
  bridge.useCustomClose = function (flag) { bridge.callNative('useCustomClose?useCustomClose=' + flag); };
  bridge.resize = function (p) {
    bridge.callNative('resize' + '?width=' + p.width + '&height=' + p.height + '&offsetX=' + p.offsetX +
                      '&offsetY=' + p.offsetY + '&customClosePosition=' + p.customClosePosition +
                      '&allowOffscreen=' + p.allowOffscreen);
  };
  bridge.fireReadyEvent = function () { broadcast(EVENTS.READY); };
  bridge.fireErrorEvent = function (message, action) { broadcast(EVENTS.ERROR, message, action); };

  var changeHandlers = {
    state: function (value) {
      var quiet = state === STATES.LOADING && value === STATES.DEFAULT;
      state = value;
      if (!quiet) broadcast(EVENTS.STATECHANGE, state);
    },
    viewable: function (value) {
      viewable = value;
      broadcast(EVENTS.VIEWABLECHANGE, viewable);
    },
    expandProperties: function (value) { copyInto(expandProperties, value); },
    placementType: function (value) { placementType = value; },
    screenSize: function (value) { copyInto(screenSize, value); },
    currentPosition: function (value) {
      copyInto(currentPosition, value);
      if (!defaultPosition.width) copyInto(defaultPosition, value);
      broadcast(EVENTS.SIZECHANGE, currentPosition.width, currentPosition.height);
    },
    maxSize: function (value) {
      copyInto(maxSize, value);
      if (!expandSizeSetByPage) {
        expandProperties.width = maxSize.width;
        expandProperties.height = maxSize.height;
      }
    },
    support: function (value) { copyInto(supportedFeatures, value); }
  };
  bridge.fireChangeEvent = function (properties) {
    for (var key in properties) if (has(properties, key)) changeHandlers[key](properties[key]);
  };

  // Validation of properties objects.
  function isSize(minimum) {
    return function (v) { return typeof v === 'number' && !isNaN(v) && v >= minimum; };
  }
  function isNumber(v) { return typeof v === 'number' && !isNaN(v); }
  function isFlag(v) { return v === true || v === false; }
  function isText(v) { return typeof v === 'string' || v instanceof String; }
  var expandChecks = { width: isSize(0), height: isSize(0), useCustomClose: isFlag, isModal: isFlag };
  var resizeChecks = { width: isSize(50), height: isSize(50), offsetX: isNumber, offsetY: isNumber,
                       allowOffscreen: isFlag, customClosePosition: isText };
  function validate(properties, checks, action) {
    for (var key in properties) {
      if (!has(properties, key)) continue;
      if (!has(checks, key)) {
        error('Invalid property specified - ' + key + '.', action);
        return false;
      }
      if (!checks[key](properties[key])) {
        error('Value of property ' + key + '<' + properties[key] + '> is not valid type.', action);
        return false;
      }
    }
    return true;
  }

  // The creative's interface.
  mraid.addEventListener = function (event, listener) {
    if (!event || !listener) return error('Both event and listener are required.', 'addEventListener');
    if (!isKnownEvent(event)) return error('Unknown event: ' + event, 'addEventListener');
    if (!has(listeners, event)) listeners[event] = new ListenerSet();
    listeners[event].add(listener);
  };
  mraid.removeEventListener = function (event, listener) {
    if (!event) return error('Must specify an event.', 'removeEventListener');
    if (listener) {
      if (!has(listeners, event)) return error('No listeners currently registered for event', 'removeEventListener');
      listeners[event].remove(listener);
      if (listeners[event].count === 0) delete listeners[event];
    } else {
      delete listeners[event];
    }
  };
  mraid.close = function () {
    if (state === STATES.HIDDEN) return error('Ad is already hidden', 'close');
    bridge.close();
  };
  mraid.expand = function (url) {
    if (state === STATES.EXPANDED) return error('Ad is already expanded', 'expand');
    bridge.expand(url, expandProperties);
  };
  mraid.open = function (url) {
    if (!url) return error('URL is required.', 'open');
    bridge.open(url);
  };
  mraid.playVideo = function (url) { bridge.playVideo(url); };
  mraid.useCustomClose = function (flag) {
    expandProperties.useCustomClose = flag;
    customCloseSetByPage = true;
    bridge.useCustomClose(flag);
  };
  mraid.resize = function () {
    if (state === STATES.EXPANDED) return error('Ad is in expanded state', 'resize');
    if (!resizePropertiesSet) return error('Resize properties are not set', 'resize');
    bridge.resize(resizeProperties);
  };
  mraid.setExpandProperties = function (properties) {
    if (!validate(properties, expandChecks, 'setExpandProperties')) return;
    if (has(properties, 'width') || has(properties, 'height')) expandSizeSetByPage = true;
    if (has(properties, 'useCustomClose')) customCloseSetByPage = true;
    var keys = ['width', 'height', 'useCustomClose'];
    for (var i = 0; i < keys.length; i++)
      if (has(properties, keys[i])) expandProperties[keys[i]] = properties[keys[i]];
  };
  mraid.setResizeProperties = function (properties) {
    if (!validate(properties, resizeChecks, 'setResizeProperties')) return;
    var keys = ['width', 'height', 'offsetX', 'offsetY', 'customClosePosition', 'allowOffscreen'];
    for (var i = 0; i < keys.length; i++)
      if (has(properties, keys[i])) resizeProperties[keys[i]] = properties[keys[i]];
    resizePropertiesSet = true;
  };
  mraid.setOrientationProperties = function () {
    error('setOrientationProperties not supported', 'setOrientationProperties');
  };
  mraid.createCalendarEvent = function () { error('createCalendarEvent is not supported', 'createCalendarEvent'); };
  mraid.storePicture = function () { error('storePicture is not supported', 'storePicture'); };
  mraid.getVersion = function () { return mraid.VERSION; };
  mraid.getState = function () { return state; };
  mraid.getPlacementType = function () { return placementType; };
  mraid.isViewable = function () { return viewable; };
  mraid.supports = function (feature) { return supportedFeatures[feature]; };
  mraid.getExpandProperties = function () { return expandProperties; };
  mraid.getResizeProperties = function () { return resizeProperties; };
  mraid.getOrientationProperties = function () { return orientationProperties; };
  mraid.getMaxSize = function () { return maxSize; };
  mraid.getScreenSize = function () { return screenSize; };
  mraid.getCurrentPosition = function () { return currentPosition; };
  mraid.getDefaultPosition = function () { return defaultPosition; };
})(this);)JS";

// Each level of the Quilm object is created only if it is undefined, which is how members that a
// page put there earlier survive. The three functions are assigned without such a test, so running
// the script again, or after a page defined the same names, replaces them. Both track functions
// build one message and hand it to window.callNativeFunction, looked up at the time of the call:
// trackClick('42') requests "js-call:track?type=click&id=42". The type is fixed by the function
// and the id comes from the page. Nothing is returned to the page, so a creative cannot tell from
// the call whether the event was counted.
const char QUILM[] = R"JS((function (window) {
  if (typeof window.Quilm === 'undefined') window.Quilm = {};
  var Quilm = window.Quilm;
  if (typeof Quilm.Platform === 'undefined') Quilm.Platform = {};
  if (typeof Quilm.Platform.WebView === 'undefined') Quilm.Platform.WebView = {};
  if (typeof Quilm.Halvern === 'undefined') Quilm.Halvern = {};
  if (typeof Quilm.Halvern.Ads === 'undefined') Quilm.Halvern.Ads = {};
  window.callNativeFunction = function (message) {
    var frame = window.document.createElement('IFRAME');
    frame.setAttribute('src', 'js-call:' + message);
    window.document.documentElement.appendChild(frame);
    frame.parentNode.removeChild(frame);
    frame = null;
  };
  Quilm.Halvern.Ads.trackImpression = function (adId) {
    window.callNativeFunction('track?type=impression&id=' + adId);
  };
  Quilm.Halvern.Ads.trackClick = function (linkId) {
    window.callNativeFunction('track?type=click&id=' + linkId);
  };
})(this);)JS";

}  // namespace

// The text has to run as a classic script at the top level of the page, where "this" is the
// window, and before the creative first uses window.mraid. Native code may then pass
// fireChangeEvent an object with one or more of the keys state, viewable, expandProperties,
// placementType, screenSize, currentPosition, maxSize and support. They are applied in the
// object's own order, so put sizes before a state whose listeners will read them. A key without a
// handler throws and leaves the keys after it unapplied, so a new key needs an entry in
// changeHandlers first.
const char* mraidPageScript() {
  // The array has static storage: the pointer stays valid for the whole run and the caller must
  // not free it. The text is a raw string, so quotes and backslashes reach the page exactly as
  // written here. Addresses are percent-encoded by the script before they go into a message:
  // open('a&b') requests "js-call:open?url=a%26b", which keeps the "&" from being read as the
  // start of another parameter.
  return MRAID;
}

// This script does not depend on the MRAID one: it brings its own transport function and touches
// neither window.mraid nor window.mraidbridge, so the two can share a page in either order. It too
// takes the window from "this" and needs the top level of a classic script.
const char* quilmBindingScript() {
  // Static storage again, so the caller keeps no copy and frees nothing. The document element must
  // exist when a track function is called, since the frame is attached to it; defining the
  // functions does not need it.
  return QUILM;
}

}  // namespace qcs::ads
