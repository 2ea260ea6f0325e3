// The page around the game: the 80 x 25 screen in the document, the keyboard and the touch
// keys, what a screen reader is told, the sound, the end of the program, and what the page says
// when the game cannot start. It is loaded before the module, so keys typed while the module
// still loads wait in the queue and reach the game in order once it runs.
//
// The module calls in through zelmoPage (web/library.js) and tells the page what it needs to
// know of the module (how a cell's colours are packed, the seed of the run); nothing here runs
// while the game waits for a key: the blinking and the cursor are animations that the browser
// runs without the page's script or a new look at the page's style, and a wait is a promise
// that the next key resolves.
'use strict';

var zelmoPage = (function () {
  var ROWS = 25;
  var COLS = 80;

  // The page's events for the module are texts: a typed character, the name of a key without
  // one (as the browser names it), and END_OF_KEY after the events of each key pressed.
  var END_OF_KEY = '';
  var ESCAPE = '\x1b';
  // The keys without a character that go to the game: the line editor's, and those that the
  // game refuses as a command, as a PC's keyboard would give them.
  var GAME_NAMED = /^(ArrowLeft|ArrowRight|ArrowUp|ArrowDown|Home|End|Insert|Delete|Backspace|Enter|PageUp|PageDown|F1|F[3-9]|F10|Clear|Pause|ContextMenu)$/;
  // The key that reads the bridge's panels aloud; the game reads no F2.
  var READ_PANELS = 'F2';
  // Ctrl with these keys is the line editor's Backspace, Enter and Escape; every other Ctrl,
  // Alt or Meta combination means nothing to the game but a refused command or a character it
  // cannot use, and stays the browser's (zoom, find, print, address bar, ...).
  var GAME_CTRL = { h: '\b', m: '\r', '[': ESCAPE };
  // The touch keys: the game's one-key answers and what a number needs; the rest is typed on
  // the phone's own keyboard, in the field beside them.
  var TOUCH_KEYS = [['0', '0'], ['1', '1'], ['2', '2'], ['3', '3'], ['4', '4'], ['5', '5'],
                    ['6', '6'], ['7', '7'], ['8', '8'], ['9', '9'], ['.', '.'], ['Y', 'Y'],
                    ['N', 'N'], ['Enter', 'Enter'], ['Backspace', 'Backspace'], ['Esc', ESCAPE]];

  var params = new URLSearchParams(location.search);
  // The longest recording that a replay reads (recording::VerifyLimits).
  var LONGEST_RECORDING = 2 * 1024 * 1024;
  var queue = [];
  var waiter = null;
  var rows = [];
  var texts = [];          // each row's text as shown
  var cursor = null;
  var frame = null;
  var audio = null;
  var endedCallback = null;
  var cursorAttr = -1;
  var borderShown = -1;
  var layout = { foregroundMask: 15, backgroundShift: 4, backgroundMask: 7, blinkBit: 128 };
  var cursorAt = { row: 1, col: 1 };
  var failed = false;
  var hintSeen = false;

  function element(id) { return document.getElementById(id); }

  function push(events) {
    if (failed) return;
    if (endedCallback) {
      restart();
      return;
    }
    if (!hintSeen) {
      hintSeen = true;
      if (!element('hint').hidden) fit();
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
    var altGraph = e.getModifierState && e.getModifierState('AltGraph');
    if (e.metaKey || (e.altKey && !altGraph)) return null;
    if (e.ctrlKey && !altGraph) {
      var lower = key.toLowerCase();
      return GAME_CTRL.hasOwnProperty(lower) ? [GAME_CTRL[lower]] : null;
    }
    if (key === 'Escape') return [ESCAPE];
    if (key === 'Tab') return [e.shiftKey ? 'Shift+Tab' : '\t'];
    if (GAME_NAMED.test(key)) return [key];
    if (Array.from(key).length === 1) return [key];
    return null;
  }

  function onKeyDown(e) {
    if (failed) return;
    if (e.key === READ_PANELS && !e.ctrlKey && !e.altKey && !e.metaKey) {
      e.preventDefault();
      say(panels());
      return;
    }
    var events = eventsOf(e);
    if (events === null) return;
    e.preventDefault();
    unlockAudio();
    push(events);
  }

  // What the phone's keyboard typed into the field of the touch keys: each character a key.
  function onTyped(e) {
    var field = e.target;
    if (e.isComposing) return;
    if (e.inputType === 'deleteContentBackward') {
      push(['Backspace']);
    } else if (e.inputType === 'insertLineBreak') {
      push(['Enter']);
    } else {
      Array.from(field.value).forEach(function (c) { push([c === '\n' ? 'Enter' : c]); });
    }
    field.value = '';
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

  function attributeLayout(given) {
    layout = given;
  }

  // A run of cells of one attribute: its colours, and the text inside an element of its own
  // when it blinks, so that the text fades and the background stays.
  function run(attr, text) {
    var fg = attr & layout.foregroundMask;
    var bg = (attr >> layout.backgroundShift) & layout.backgroundMask;
    var inner = escapeText(text);
    if (attr & layout.blinkBit) {
      return '<span class="f' + fg + ' b' + bg + ' k"><i>' + inner + '</i></span>';
    }
    return '<span class="f' + fg + ' b' + bg + '">' + inner + '</span>';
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
      html += run(attr, String.fromCharCode.apply(null, glyphs.subarray(start + c, start + end)));
      c = end;
    }
    rows[r].innerHTML = html;
    texts[r] = String.fromCharCode.apply(null, glyphs.subarray(start, start + COLS));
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
    cursorAt = { row: cursorRow, col: cursorCol };
    var attr = attrs[(cursorRow - 1) * COLS + (cursorCol - 1)] & layout.foregroundMask;
    if (attr !== cursorAttr) {
      cursor.className = 'f' + attr;
      cursorAttr = attr;
    }
    if (!page.firstShow) page.firstShow = performance.now();
  }

  // --- what a screen reader is told ---
  //
  // When the game waits for a key, the live region gets what changed on the screen since it
  // last spoke: a new page whole, and otherwise each changed stretch of a row, from word to
  // word, so that a command's message, a scan's figures or a new question are read, but not
  // each character that the player types (the reader echoes those itself).
  var spoken = null;         // the rows' texts when the live region last spoke
  var spokenCursorRow = 0;

  function say(text) {
    var region = element('said');
    // The same words again are still news: the region is emptied first.
    region.textContent = '';
    region.textContent = text;
  }

  function changedStretch(before, after) {
    var first = 0;
    while (first < COLS && before[first] === after[first]) ++first;
    if (first === COLS) return null;
    var last = COLS - 1;
    while (before[last] === after[last]) --last;
    while (first > 0 && after[first - 1] !== ' ') --first;
    while (last < COLS - 1 && after[last + 1] !== ' ') ++last;
    return after.slice(first, last + 1).trim();
  }

  function announce() {
    var now = texts.slice();
    var lines = [];
    var changed = 0;
    if (spoken) {
      for (var r = 0; r < ROWS; ++r) if (spoken[r] !== now[r]) ++changed;
    }
    if (!spoken || changed > ROWS / 2) {
      lines = now.map(function (t) { return t.trim(); }).filter(Boolean);
    } else {
      for (var row = 0; row < ROWS; ++row) {
        if (spoken[row] === now[row]) continue;
        // What the player types on the cursor's row is not news.
        if (row + 1 === cursorAt.row && row + 1 === spokenCursorRow) continue;
        var stretch = changedStretch(spoken[row], now[row]);
        if (stretch) lines.push(stretch);
      }
    }
    spoken = now;
    spokenCursorRow = cursorAt.row;
    if (lines.length) say(lines.join('\n'));
  }

  // The bridge's panels as a sentence, or the screen's text where the bridge is not shown.
  function panels() {
    var screen = texts.join('\n');
    var find = function (pattern) {
      var m = pattern.exec(screen);
      return m ? m : null;
    };
    // The stardate stands after blanks; the deadline's date after a word.
    var date = find(/ {2}Date:\s*(-?\d+)/);
    var condition = find(/Condition:\s*(\S+)/);
    if (!date || !condition) {
      return texts.map(function (t) { return t.trim(); }).filter(Boolean).join('\n');
    }
    var parts = ['Stardate ' + date[1], 'condition ' + condition[1].toLowerCase()];
    var energy = find(/Energy:\s*(-?\d+)/);
    if (energy) parts.push('energy ' + energy[1]);
    var torpedoes = find(/Torpedoes:\s*(-?\d+)/);
    if (torpedoes) parts.push(torpedoes[1] + ' torpedoes');
    var quadrant = find(/Quadrant:\s*(\d+)\s*-\s*(\d+)/);
    if (quadrant) parts.push('quadrant ' + quadrant[1] + '-' + quadrant[2]);
    var sector = find(/Position:\s*(\d+)\s*-\s*(\d+)/);
    if (sector) parts.push('sector ' + sector[1] + '-' + sector[2]);
    var left = find(/There (?:are|is)\s+(\d+)/);
    if (left) parts.push(left[1] + ' cruisers left');
    var deadline = find(/Deadline Date:\s*(\d+)/);
    if (deadline) parts.push('deadline ' + deadline[1]);
    return parts.join(', ');
  }

  // --- the game's waits ---

  function nextInput() {
    return queue.length ? queue.shift() : null;
  }

  function whenInput(wake) {
    if (queue.length) {
      wake();
    } else {
      announce();
      waiter = wake;
    }
  }

  // A timed wait (a replay's) that ran out.
  function stopWaiting() {
    waiter = null;
  }

  // The line below the screen, for a replay.
  function status(line) {
    var box = element('status');
    box.textContent = line;
    box.hidden = line === '';
  }

  // A recording dropped on the page goes to the module, which plays it in place of whatever it
  // does: the wait it is in ends at once.
  function onDrop(e) {
    e.preventDefault();
    var file = e.dataTransfer && e.dataTransfer.files[0];
    if (!file || !/\.cast$/i.test(file.name)) return;
    // No more than a recording may hold, and a byte over it, so that the module says so.
    file.slice(0, LONGEST_RECORDING + 1).arrayBuffer().then(function (buffer) {
      page.dropped = new Uint8Array(buffer);
      if (endedCallback) {
        restart();
      } else if (waiter) {
        var wake = waiter;
        waiter = null;
        wake();
      }
    });
  }

  // The game has said its last word: the page says that the program has ended, with the seed
  // that plays the run again, and starts it again on a key or the button.
  function ended(seed, daily, callback) {
    queue.length = 0;
    endedCallback = callback;
    element('seed').textContent = String(seed);
    element('replay').href = daily ? '?daily=' + daily : '?seed=' + seed;
    element('ended').hidden = false;
    announce();
    say(element('ended').textContent.replace(/\s+/g, ' ').trim());
  }

  // The sitting's recording, which the module gives as the program ends: the end of the page
  // offers it for download.
  var recordingUrl = null;
  function recording(name, bytes) {
    if (recordingUrl) URL.revokeObjectURL(recordingUrl);
    var blob = new Blob([bytes], { type: 'application/x-asciicast' });
    recordingUrl = URL.createObjectURL(blob);
    page.recording = { name: name, text: new TextDecoder().decode(bytes), blob: blob };
    var link = element('download');
    link.href = recordingUrl;
    link.download = name;
    element('recorded').hidden = false;
    element('hall').hidden = !servedByHall;
    element('send').disabled = false;
    element('sent').textContent = '';
  }

  // --- the hall of fame ---
  //
  // A hall of fame (zelmo-hall) serves the page under /play/ and takes recordings at
  // /api/recordings of the same site; the end of the page there sends the sitting's recording.
  var servedByHall = /\/play\/(index\.html)?$/.test(location.pathname);

  function ordinal(n) {
    var tens = n % 100, suffix = 'th';
    if (tens < 11 || tens > 13) {
      if (n % 10 === 1) suffix = 'st';
      if (n % 10 === 2) suffix = 'nd';
      if (n % 10 === 3) suffix = 'rd';
    }
    return n + suffix;
  }

  // The hall's answer in one line, as the terminal program says it.
  function outcomeLine(status, answer) {
    if (status === 200 && answer && typeof answer === 'object') {
      var games = answer.games;
      if (!Array.isArray(games) || games.length === 0) {
        return 'The hall of fame keeps no game of this recording: it has no won game.';
      }
      var g = games[games.length - 1];
      var level = String(g.level || 0);
      if (typeof g.today === 'number') {
        return 'In the hall of fame: ' + ordinal(g.today) + " of today's level " + level + '.';
      }
      return 'In the hall of fame: ' + ordinal(g.allTime || 0) + ' of level ' + level + '.';
    }
    var reason = answer && typeof answer.error === 'string'
        ? answer.error : 'the hall of fame answered ' + status;
    var line = reason.slice(0, 200).replace(/[\x00-\x1f]/g, ' ');
    if (/^[a-z]/.test(line)) line = line[0].toUpperCase() + line.slice(1);
    if (line && line[line.length - 1] !== '.') line += '.';
    return line;
  }

  function sendToHall() {
    if (!page.recording) return;
    var button = element('send');
    var said = element('sent');
    button.disabled = true;
    said.textContent = 'Sending...';
    fetch(new URL('../api/recordings', location.href).href, {
      method: 'POST', body: page.recording.blob, credentials: 'same-origin',
      headers: { 'Content-Type': 'application/x-asciicast' },
    }).then(function (response) {
      return response.text().then(function (text) {
        var answer = null;
        try { answer = JSON.parse(text); } catch (e) { answer = null; }
        return outcomeLine(response.status, answer);
      });
    }, function () {
      button.disabled = false;
      return 'The hall of fame at ' + location.host + ' cannot be reached; the recording is ' +
             'kept: download it.';
    }).then(function (line) {
      said.textContent = line;
      say(line);
    });
  }

  function restart() {
    var callback = endedCallback;
    endedCallback = null;
    queue.length = 0;
    element('ended').hidden = true;
    element('recorded').hidden = true;
    page.recording = null;
    if (callback) callback();
  }

  // --- when the game cannot start ---

  function fail(message, link) {
    if (failed) return;
    failed = true;
    var box = element('failure');
    box.textContent = message;
    if (link) {
      var a = document.createElement('a');
      a.href = link.href;
      a.textContent = link.text;
      box.appendChild(document.createTextNode(' '));
      box.appendChild(a);
    }
    box.hidden = false;
    document.body.classList.add('failed');
  }

  // A word for the shell, quoted so that it stays one word whatever it holds.
  function shellWord(text) {
    return "'" + text.replace(/'/g, "'\\''") + "'";
  }

  function openedAsFile() {
    var folder = decodeURIComponent(location.pathname.replace(/\/[^\/]*$/, '')) || '.';
    fail('This page was opened as a file, and a browser lets such a page load no program. ' +
         'Serve its folder and open it from the server instead: python3 -m http.server ' +
         '--bind 127.0.0.1 --directory ' + shellWord(folder) + ' 8000, then ' +
         'http://127.0.0.1:8000/ (from the source, ./play --web builds and serves it).');
  }

  function moduleMissing() {
    fail('The game could not be loaded: zelmo.js did not arrive from the server. Reload the ' +
         'page; if that does not help, the page\'s folder lacks its program: build it again ' +
         '(./play --web).');
  }

  function moduleFailed(what) {
    fail('The game could not be started: ' + String(what) + '. Reload the page; if that does ' +
         'not help, the page\'s folder lacks its program or holds a broken one: build it ' +
         'again (./play --web).');
  }

  // The module refuses the command line that the page made of its address.
  function refuse(line) {
    fail(line, { href: location.pathname, text: 'Play a galaxy of a new seed' });
  }

  // --- the page's layout ---
  //
  // The cells keep the proportions of the font; the screen takes as much of the window as
  // fits beside the rest of the page (the line at the end of the program, and on a touch
  // screen its keys: below the screen when upright, beside it when on its side). Rows are a
  // whole number of pixels high, and the font a quarter of a pixel higher than that in its full
  // block, so the frame's lines run on from row to row without a gap.
  var cellProportions = null;

  function proportions() {
    if (cellProportions) return cellProportions;
    var probe = document.createElement('canvas').getContext('2d');
    var family = getComputedStyle(element('screen')).fontFamily;
    probe.font = '100px ' + family;
    var block = probe.measureText('\u2588');
    var width = block.width / 100;
    var height = (block.actualBoundingBoxAscent + block.actualBoundingBoxDescent) / 100;
    if (!(height > 0.5)) height = 1.17;
    cellProportions = { width: width, height: height };
    return cellProportions;
  }

  function fit() {
    var body = document.body;
    var touch = body.classList.contains('touch');
    var landscape = touch && window.innerWidth > window.innerHeight;
    body.classList.toggle('landscape', landscape);
    element('hint').hidden = !touch || landscape || hintSeen;
    var cell = proportions();
    var side = element('side');
    var width = window.innerWidth;
    var height = window.innerHeight;
    if (landscape) {
      width -= side.offsetWidth;
    } else {
      height -= side.offsetHeight;
    }
    // The frame adds one cell's height and two cells' width of border.
    var largest = Math.min(width / ((COLS + 2) * cell.width),
                           height / ((ROWS + 1) * cell.height));
    var cellHeight = Math.max(4, Math.floor(largest * cell.height - 0.25));
    var size = (cellHeight + 0.25) / cell.height;
    var style = document.documentElement.style;
    style.setProperty('--font-size', size + 'px');
    style.setProperty('--cell-height', cellHeight + 'px');
    style.setProperty('--cell-width', size * cell.width + 'px');
    page.textSize = size;
  }

  function buildScreen() {
    var screen = element('screen');
    frame = element('frame');
    cursor = element('cursor');
    var blank = new Array(COLS + 1).join(' ');
    for (var r = 0; r < ROWS; ++r) {
      var row = document.createElement('div');
      row.innerHTML = '<span class="f7 b0">' + blank + '</span>';
      screen.appendChild(row);
      rows.push(row);
      texts.push(blank);
    }
    var keys = element('keys');
    TOUCH_KEYS.forEach(function (entry) {
      var button = document.createElement('button');
      button.type = 'button';
      button.textContent = entry[0];
      button.dataset.key = entry[1];
      keys.appendChild(button);
    });
    var field = document.createElement('input');
    field.id = 'typing';
    field.type = 'text';
    field.setAttribute('aria-label', 'Type to the game');
    field.placeholder = 'abc…';
    field.autocomplete = 'off';
    field.setAttribute('autocapitalize', 'characters');
    field.setAttribute('autocorrect', 'off');
    field.spellcheck = false;
    field.addEventListener('input', onTyped);
    field.addEventListener('compositionend', onTyped);
    keys.appendChild(field);
    keys.addEventListener('pointerdown', function (e) {
      var button = e.target.closest('button');
      if (!button) return;
      // The phone's keyboard stays open while the keys are tapped.
      e.preventDefault();
      unlockAudio();
      push([button.dataset.key]);
    });
    // On a touch screen, a tap on the screen opens the phone's keyboard.
    frame.addEventListener('click', function () {
      if (document.body.classList.contains('touch')) field.focus();
    });
    element('send').addEventListener('click', sendToHall);
    element('again').addEventListener('click', function () {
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

  // --- the game in progress ---
  //
  // The tab that gets the game's Web Lock keeps the game in progress for as long as it is
  // open. The lock is asked for as the page loads, beside the module's loading and the opening
  // of the storage (web/library.js). Resolves to a function that lets go of it, or null when
  // another tab holds it: the lock is taken at once where nobody holds it; where somebody
  // does, the page waits a moment for it, in case that is this tab's page before a reload,
  // which lets go of it a moment after the new page asks.
  var GAME_LOCK_WAIT = 300;  // milliseconds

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

  var storageOff = params.get('storage') === 'off';

  var page = {
    attributeLayout: attributeLayout,
    show: show,
    nextInput: nextInput,
    whenInput: whenInput,
    beep: beep,
    ended: ended,
    stopWaiting: stopWaiting,
    longestRecording: LONGEST_RECORDING,
    status: status,
    // A recording dropped on the page that the module has not taken yet.
    dropped: null,
    recording: null,
    recorded: recording,
    refuse: refuse,
    moduleMissing: moduleMissing,
    moduleFailed: moduleFailed,
    storageOff: storageOff,
    // The game's lock: a promise of the function that lets go of it, or of null.
    game: storageOff ? Promise.resolve(null) : holdGame(),
    // When the first screen was shown (milliseconds since the navigation).
    firstShow: 0,
    // The font's size in pixels, as the screen is laid out now.
    textSize: 0,
    // True while the game waits for a key and none is queued.
    waiting: function () { return waiter !== null; },
  };

  document.addEventListener('keydown', onKeyDown);
  document.addEventListener('dragover', function (e) { e.preventDefault(); });
  document.addEventListener('drop', onDrop);
  buildScreen();
  if (location.protocol === 'file:') openedAsFile();
  return page;
})();

// The module's settings: the game's command line from the address (?seed=N plays the run of
// that seed, as --seed N does, and the module refuses a seed that is not one; ?new starts a new
// game and leaves a saved one waiting, as --new; ?daily plays today's galaxy and ?daily=DAY an
// earlier day's, as --daily does), and what the page says when it cannot start.
var Module = (function () {
  var args = [];
  var params = new URLSearchParams(location.search);
  if (params.has('seed')) args.push('--seed', params.get('seed'));
  if (params.has('new')) args.push('--new');
  if (params.has('daily')) args.push(params.get('daily') ? '--daily=' + params.get('daily') : '--daily');
  var preRun = [];
  // ?replay=URL plays a recording served beside the page (of the page's own origin), as
  // zelmo --replay FILE does: it is fetched into the module's files before the program starts.
  // The hall of fame's own page of a game (/watch/ID) frames the page with ?watch=URL.
  if (params.has('watch') && !params.has('replay')) params.set('replay', params.get('watch'));
  if (params.has('replay') && !params.get('replay')) {
    args.push('--replay');  // the newest recording of the browser's storage
  } else if (params.has('replay')) {
    var from = new URL(params.get('replay'), location.href);
    var file = '/replay/' + (from.pathname.split('/').pop() || 'recording.cast');
    args.push('--replay', file);
    preRun.push(function () {
      addRunDependency('replay');
      var fetched = from.origin === location.origin
          ? fetch(from.href).then(function (r) {
              if (!r.ok) throw new Error(r.status + ' ' + r.statusText);
              return r.arrayBuffer();
            })
          : Promise.reject(new Error('not of this page\'s site'));
      fetched.then(function (buffer) {
        FS.mkdirTree('/replay');
        FS.writeFile(file, new Uint8Array(buffer.slice(0, zelmoPage.longestRecording + 1)));
        removeRunDependency('replay');
      }, function (error) {
        zelmoPage.refuse('zelmo: ' + from.href + ' cannot be read (' + error.message + ')');
      });
    });
  }
  return { arguments: args, onAbort: zelmoPage.moduleFailed, preRun: preRun };
})();
