// The page around the game: the 80 x 25 screen in the document, the keyboard, the sound, the
// end of the program and the module's start. It is loaded before the module, so keys typed
// while the module still loads wait in the queue and reach the game in order once it runs.
//
// The module calls in through zelmoPage (web/library.js); nothing here runs while the game
// waits for a key: the blinking and the cursor are CSS animations, and a wait is a promise that
// the next key resolves.
'use strict';

var zelmoPage = (function () {
  var ROWS = 25;
  var COLS = 80;

  // The events the module decodes (terminals/web_terminal.cpp): a character is its code point, a
  // named key is NAMED_BASE plus its number in wire::NamedKey, and END_OF_KEY closes the
  // events of each key pressed.
  var NAMED_BASE = 0x110000;
  var END_OF_KEY = 0x120000;
  var NAMED = { ArrowLeft: 0, ArrowRight: 1, Home: 2, End: 3, Insert: 4, Delete: 5,
                Backspace: 6, Enter: 7 };
  var OTHER = NAMED_BASE + 8;
  // Keys without a character that the game receives as the zero character.
  var WITHOUT_CODE = /^(ArrowUp|ArrowDown|PageUp|PageDown|F\d{1,2}|Clear|Pause|ContextMenu)$/;
  // Function keys that stay the browser's as well (reload, full screen, developer tools).
  var BROWSER_KEYS = /^(F5|F11|F12)$/;
  // Ctrl with these letters stays the browser's: copy, new window, reload, new tab, close tab.
  var BROWSER_CTRL = 'cnrtw';
  // Ctrl with punctuation, as a PC keyboard gives them.
  var CTRL_PUNCTUATION = { '@': 0, ' ': 0, '2': 0, '[': 27, '\\': 28, ']': 29, '6': 30, '^': 30,
                           '-': 31, '_': 31 };

  var params = new URLSearchParams(location.search);
  var queue = [];
  var waiter = null;
  var rows = [];
  var cursor = null;
  var frame = null;
  var audio = null;
  var endedCallback = null;
  var cursorAttr = -1;
  var borderShown = -1;

  function push(events) {
    if (endedCallback) {
      restart();
      return;
    }
    for (var i = 0; i < events.length; ++i) queue.push(events[i]);
    queue.push(END_OF_KEY);
    if (waiter) {
      var wake = waiter;
      waiter = null;
      wake();
    }
  }

  // The events of a key pressed, or null for a key that is not the game's.
  function eventsOf(e) {
    var key = e.key;
    if (e.isComposing || key === 'Dead' || key === 'Unidentified' || key === 'Process') return null;
    if (e.metaKey) return null;
    var altGraph = e.getModifierState && e.getModifierState('AltGraph');
    var alt = e.altKey && !altGraph;
    var ctrl = e.ctrlKey && !altGraph;
    var events;
    if (key === 'Escape') {
      events = [27];
    } else if (key === 'Tab') {
      events = [e.shiftKey ? OTHER : 9];
    } else if (NAMED.hasOwnProperty(key)) {
      events = [NAMED_BASE + NAMED[key]];
    } else if (WITHOUT_CODE.test(key)) {
      events = [OTHER];
    } else if (Array.from(key).length === 1) {
      var code = key.codePointAt(0);
      if (ctrl) {
        var lower = key.toLowerCase();
        if (lower >= 'a' && lower <= 'z') {
          if (BROWSER_CTRL.indexOf(lower) >= 0) return null;
          code = lower.charCodeAt(0) - 96;
        } else if (CTRL_PUNCTUATION.hasOwnProperty(key)) {
          code = CTRL_PUNCTUATION[key];
        } else {
          return null;
        }
      }
      events = [code];
    } else {
      return null;
    }
    // Alt with a key comes as Escape and the key, as from a terminal.
    return alt ? [27].concat(events) : events;
  }

  function onKeyDown(e) {
    var events = eventsOf(e);
    if (events === null) return;
    if (!BROWSER_KEYS.test(e.key)) e.preventDefault();
    unlockAudio();
    push(events);
  }

  // Browsers let a page make sound only after the player has done something on it.
  function unlockAudio() {
    if (audio) return;
    var Context = window.AudioContext || window.webkitAudioContext;
    if (!Context) return;
    try {
      audio = new Context();
    } catch (e) {
      audio = null;
    }
  }

  function beep() {
    if (!audio) return;
    try {
      if (audio.state === 'suspended') audio.resume();
      var tone = audio.createOscillator();
      var gain = audio.createGain();
      tone.type = 'square';
      tone.frequency.value = 800;
      gain.gain.value = 0.08;
      tone.connect(gain);
      gain.connect(audio.destination);
      var now = audio.currentTime;
      tone.start(now);
      tone.stop(now + 0.15);
    } catch (e) {
      // No sound, then.
    }
  }

  function escapeText(text) {
    return text.replace(/&/g, '&amp;').replace(/</g, '&lt;').replace(/>/g, '&gt;');
  }

  function className(attr) {
    return 'f' + (attr & 15) + ' b' + ((attr >> 4) & 7) + (attr & 0x80 ? ' k' : '');
  }

  // Redraws one row as runs of cells that share their colours.
  function drawRow(r, glyphs, attrs) {
    var html = '';
    var start = r * COLS;
    var c = 0;
    while (c < COLS) {
      var attr = attrs[start + c];
      var end = c + 1;
      while (end < COLS && attrs[start + end] === attr) ++end;
      var text = String.fromCharCode.apply(null, glyphs.subarray(start + c, start + end));
      html += '<span class="' + className(attr) + '">' + escapeText(text) + '</span>';
      c = end;
    }
    rows[r].innerHTML = html;
  }

  function show(glyphs, attrs, changedRows, cursorRow, cursorCol, cursorShown, border) {
    for (var r = 0; r < ROWS; ++r) {
      if (changedRows & (1 << r)) drawRow(r, glyphs, attrs);
    }
    if (border !== borderShown) {
      frame.style.backgroundColor = 'var(--c' + border + ')';
      borderShown = border;
    }
    // The cursor is a line at the bottom of its cell in the colour of the cell's text.
    cursor.style.display = cursorShown ? 'block' : 'none';
    cursor.style.left = 'calc(var(--cell-width) * ' + (cursorCol - 1) + ')';
    cursor.style.top = 'calc(var(--cell-height) * ' + (cursorRow - 1) + ')';
    var attr = attrs[(cursorRow - 1) * COLS + (cursorCol - 1)] & 15;
    if (attr !== cursorAttr) {
      cursor.className = 'f' + attr;
      cursorAttr = attr;
    }
    if (!page.firstShow) page.firstShow = performance.now();
  }

  function nextInput() {
    return queue.length ? queue.shift() : -1;
  }

  function whenInput(wake) {
    if (queue.length) {
      wake();
    } else {
      waiter = wake;
    }
  }

  // The game has said its last word: the page says that the program has ended and starts it
  // again on a key or the button.
  function ended(callback) {
    queue.length = 0;
    endedCallback = callback;
    document.getElementById('ended').hidden = false;
  }

  function restart() {
    var callback = endedCallback;
    endedCallback = null;
    queue.length = 0;
    document.getElementById('ended').hidden = true;
    if (callback) callback();
  }

  // The cells keep the proportions of the font; the screen takes as much of the window as
  // fits. Rows are a whole number of pixels high, and the font a quarter of a pixel higher
  // than that in its full block, so the frame's lines run on from row to row without a gap.
  function fit() {
    var probe = document.createElement('canvas').getContext('2d');
    var family = getComputedStyle(document.getElementById('screen')).fontFamily;
    probe.font = '100px ' + family;
    var block = probe.measureText('\u2588');
    var width = block.width / 100;
    var height = (block.actualBoundingBoxAscent + block.actualBoundingBoxDescent) / 100;
    if (!(height > 0.5)) height = 1.17;
    var keys = document.getElementById('keys');
    var keysHeight = keys.offsetParent !== null ? keys.offsetHeight : 0;
    // The frame adds one cell's height and two cells' width of border.
    var largest = Math.min(window.innerWidth / ((COLS + 2) * width),
                           (window.innerHeight - keysHeight) / ((ROWS + 1) * height));
    var cellHeight = Math.max(4, Math.floor(largest * height - 0.25));
    var size = (cellHeight + 0.25) / height;
    var style = document.documentElement.style;
    style.setProperty('--font-size', size + 'px');
    style.setProperty('--cell-height', cellHeight + 'px');
    style.setProperty('--cell-width', size * width + 'px');
  }

  function buildScreen() {
    var screen = document.getElementById('screen');
    frame = document.getElementById('frame');
    cursor = document.getElementById('cursor');
    var blank = new Array(COLS + 1).join(' ');
    for (var r = 0; r < ROWS; ++r) {
      var row = document.createElement('div');
      row.innerHTML = '<span class="f7 b0">' + blank + '</span>';
      screen.appendChild(row);
      rows.push(row);
    }
    var keys = document.getElementById('keys');
    keys.addEventListener('pointerdown', function (e) {
      var button = e.target.closest('button');
      if (!button) return;
      e.preventDefault();
      unlockAudio();
      push(JSON.parse(button.dataset.events));
    });
    document.getElementById('again').addEventListener('click', function () {
      restart();
    });
    var touch = window.matchMedia('(hover: none) and (pointer: coarse)');
    var showKeys = function () {
      document.body.classList.toggle('touch', touch.matches);
      fit();
    };
    if (touch.addEventListener) touch.addEventListener('change', showKeys);
    window.addEventListener('resize', fit);
    showKeys();
  }

  // The browser's storage, opened while the module still loads: the game asks for it before
  // its first screen, since a game in progress may be waiting there. The database has the
  // layout of emscripten's IDBFS (version 21, one store of files indexed by their times), which
  // web/library.js mounts on the player's directory. The tab that gets the game's Web Lock
  // keeps the game in progress for as long as it is open; a tab that is being reloaded lets
  // go of it a moment after the new page asks, so the new page waits that moment for it.
  var STORAGE_VERSION = 21;
  var GAME_LOCK_WAIT = 300;  // milliseconds
  var storages = {};

  function openDatabase(name) {
    return new Promise(function (resolve) {
      if (page.storageOff || typeof indexedDB == 'undefined') return resolve(null);
      var request;
      try {
        request = indexedDB.open(name, STORAGE_VERSION);
      } catch (e) {
        return resolve(null);
      }
      request.onupgradeneeded = function () {
        var db = request.result;
        var files = db.objectStoreNames.contains('FILE_DATA')
            ? request.transaction.objectStore('FILE_DATA') : db.createObjectStore('FILE_DATA');
        if (!files.indexNames.contains('timestamp')) {
          files.createIndex('timestamp', 'timestamp', { unique: false });
        }
      };
      request.onsuccess = function () { resolve(request.result); };
      request.onerror = function (e) {
        e.preventDefault();
        resolve(null);
      };
    });
  }

  // Resolves to a function that lets go of the game's lock, or null when another tab holds it.
  // The lock is taken at once where nobody holds it; where somebody does, the page waits a
  // moment for it, in case that is this tab's page before a reload.
  function holdGame() {
    return new Promise(function (resolve) {
      if (typeof navigator == 'undefined' || !navigator.locks) {
        return resolve(function () {});
      }
      var hold = function () {
        return new Promise(function (release) { resolve(release); });
      };
      navigator.locks.request('zelmo-game', { ifAvailable: true }, function (lock) {
        if (lock) return hold();
        if (typeof AbortController != 'function') return resolve(null);
        var controller = new AbortController();
        var timer = setTimeout(function () { controller.abort(); }, GAME_LOCK_WAIT);
        navigator.locks.request('zelmo-game', { signal: controller.signal }, function () {
          clearTimeout(timer);
          return hold();
        }).catch(function () { resolve(null); });
      }).catch(function () { resolve(null); });
    });
  }

  // Resolves to {db, holdsGame} for the storage of that name, or null without storage. The
  // database and the game's lock are asked for at once; a tab without storage lets go of the
  // lock, since it keeps no game.
  function storage(name) {
    if (!storages[name]) {
      var held = page.storageOff ? Promise.resolve(null) : holdGame();
      storages[name] = Promise.all([openDatabase(name), held]).then(function (both) {
        var db = both[0], release = both[1];
        if (!db) {
          if (release) release();
          return null;
        }
        return { db: db, holdsGame: release !== null };
      });
    }
    return storages[name];
  }

  var page = {
    show: show,
    nextInput: nextInput,
    whenInput: whenInput,
    beep: beep,
    ended: ended,
    storage: storage,
    storageOff: params.get('storage') === 'off',
    // When the first screen was shown (milliseconds since the navigation).
    firstShow: 0,
    // True while the game waits for a key and none is queued.
    waiting: function () { return waiter !== null; },
  };

  document.addEventListener('keydown', onKeyDown);
  buildScreen();
  // The player's directory of the module (web/main.cpp), which names its storage.
  storage('/zelmo');
  return page;
})();

// The module's settings: the game's command line from the address (?seed=N plays the run of
// that seed, as --seed N does; ?new starts a new game and leaves a saved one waiting, as --new).
var Module = (function () {
  var args = [];
  var params = new URLSearchParams(location.search);
  var seed = params.get('seed');
  if (seed !== null && /^\d+$/.test(seed) && Number(seed) <= 4294967295) args.push('--seed', seed);
  if (params.has('new')) args.push('--new');
  return { arguments: args };
})();
