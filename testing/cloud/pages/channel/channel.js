// The channel's front page. It speaks the page side of the bridge: it
// reports ready once loaded, answers every call of its API with a logDebug
// call naming the function and its arguments as JSON, and lets tests send
// any call through send(text). Once initialised it fetches the channel's
// videos with the token it was given and shows them by category, each with
// its thumbnail and title; a tap opens the video through the bridge, the
// close control closes the channel.
var Quilm = {Front: {Channel: {API: {v2: {}}}}};
var received = [];
// The web view adds callNativeFunction once the load has finished, which on
// the real engine can come after this page's first timers: calls made
// before it wait, in order.
var unsent = [];
function flushUnsent() {
  if (typeof callNativeFunction !== 'function') { setTimeout(flushUnsent, 20); return; }
  var calls = unsent;
  unsent = [];
  calls.forEach(function (text) { callNativeFunction(text); });
}
function send(text) {
  if (typeof callNativeFunction === 'function' && unsent.length === 0) { callNativeFunction(text); return; }
  unsent.push(text);
  if (unsent.length === 1) flushUnsent();
}
var channel = { videos: [] };
// The page speaks the game's language: the "locale" of its address ("de",
// "de_DE"...), English for any other. A video's title in that language is
// its "titles" member of the language's code, else its "title".
var TEXTS = {
  de: { 'Channel': 'Kanal', 'Videos': 'Videos', 'Levels': 'Level', 'Tips': 'Tipps', 'Close': 'Schlie\u00dfen',
        'Loading...': 'L\u00e4dt...', 'No videos yet': 'Noch keine Videos',
        'The videos cannot be loaded': 'Die Videos k\u00f6nnen nicht geladen werden' }
};
function pageLanguage() {
  var query = (typeof location === 'object' && location && typeof location.search === 'string') ? location.search : '';
  var m = /[?&]locale=([A-Za-z]{2})/.exec(query);
  return m ? m[1].toLowerCase() : 'en';
}
var language = pageLanguage();
function tr(text) { var t = TEXTS[language]; return (t && t[text]) || text; }
function titleOf(v) {
  var titles = v.titles && typeof v.titles === 'object' ? v.titles : {};
  return String(typeof titles[language] === 'string' ? titles[language] : (v.title || ''));
}
// The page's own texts, once its document is there.
function translatePage() {
  if (!document.querySelector) return;
  if (document.documentElement) document.documentElement.setAttribute('lang', language);
  var h = document.querySelector('header h1');
  if (h) h.textContent = tr('Videos');
  var close = byId('close');
  if (close) close.setAttribute('aria-label', tr('Close'));
}
if (typeof document === 'object' && document && document.addEventListener) {
  // The title is parsed before this script: it speaks the language at once.
  if (typeof document.title === 'string') document.title = tr('Channel');
  document.addEventListener('DOMContentLoaded', translatePage);
}
// Pages without a document (the headless page) keep the bridge and skip the drawing.
function byId(id) { return document.getElementById ? document.getElementById(id) : null; }
function show(text) { var s = byId('status'); if (s) s.textContent = text; }
// The player shows the title in the page's language.
function openVideo(video) {
  var shown = {};
  for (var k in video) if (Object.prototype.hasOwnProperty.call(video, k)) shown[k] = video[k];
  shown.title = titleOf(video);
  send('Quilm.Platform.Channel.v2.openVideo(' + JSON.stringify(shown) + ')');
}
function render(videos) {
  var list = byId('list');
  if (!list) return;
  list.textContent = '';
  var groups = {}, order = [];
  videos.forEach(function (v) {
    var c = String(v.category || 'Videos').split('/').pop();
    if (!groups[c]) { groups[c] = []; order.push(c); }
    groups[c].push(v);
  });
  order.forEach(function (c) {
    var h = document.createElement('h2');
    h.textContent = tr(c);
    list.appendChild(h);
    var row = document.createElement('div');
    row.className = 'row';
    groups[c].forEach(function (v) {
      var card = document.createElement('div');
      card.className = 'video';
      card.setAttribute('data-id', String(v.id));
      // A video without a thumbnail of its own shows the card's colours.
      var hasThumb = typeof v.thumbnailUrl === 'string' && /^https?:/.test(v.thumbnailUrl);
      var img = document.createElement(hasThumb ? 'img' : 'div');
      img.className = 'thumb';
      if (hasThumb) { img.alt = ''; img.src = v.thumbnailUrl; }
      var t = document.createElement('div');
      t.className = 'title';
      t.textContent = titleOf(v);
      card.appendChild(img);
      card.appendChild(t);
      card.addEventListener('click', function () { openVideo(v); });
      row.appendChild(card);
    });
    list.appendChild(row);
  });
  show(videos.length ? '' : tr('No videos yet'));
}
function load(data) {
  if (!data || typeof data.url !== 'string' || typeof fetch !== 'function') return;
  var base = data.url.replace(/\/?$/, '/');
  show(tr('Loading...'));
  fetch(base + 'content/videos?accessToken=' + encodeURIComponent(data.accessToken || ''))
    .then(function (r) { if (!r.ok) throw new Error('status ' + r.status); return r.json(); })
    .then(function (answer) {
      channel.videos = Array.isArray(answer.content) ? answer.content : [];
      render(channel.videos);
    })
    .catch(function () { show(tr('The videos cannot be loaded')); });
}
(function () {
  var api = Quilm.Front.Channel.API;
  function answer(table, prefix, name, then) {
    table[name] = function () {
      var line = prefix + name + ' ' + JSON.stringify(Array.prototype.slice.call(arguments));
      received.push(line);
      send('Quilm.Platform.Channel.v2.logDebug("' + line + '")');
      if (then) then.apply(null, arguments);
    };
  }
  var names = ['onVideoWatched', 'onVideoPlayerError', 'onAccessTokenUpdated', 'onActivated', 'openChannel',
               'onBackKeyUp', 'show', 'dim', 'reloadData', 'showBackButton'];
  for (var i = 0; i < names.length; i++) answer(api, '', names[i]);
  answer(api.v2, 'v2.', 'onInitialized', function (data) {
    if (typeof data === 'string') { try { data = JSON.parse(data); } catch (e) { data = null; } }
    load(data);
  });
  answer(api.v2, 'v2.', 'openDefaultView');
  setTimeout(function () { send('Quilm.Platform.Channel.ready'); }, 0);
})();
