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
  // The names of the keys without a character that go to the game (KeyboardEvent.key), as
  // the module states them once it runs (terminals/web_terminal.cpp); until then every such
  // key waits in the queue and those that are not the game's are dropped when the list comes.
  var gameNamed = null;
  // Ctrl with these keys is the line editor's Backspace, Enter and Escape; every other Ctrl,
  // Alt or Meta combination means nothing to the game but a refused command or a character it
  // cannot use, and stays the browser's (zoom, find, print, address bar, ...).
  var GAME_CTRL = { h: '\b', m: '\r', '[': ESCAPE };
  // The touch keys: the game's one-key answers and what a number needs; the rest is typed on
  // the phone's own keyboard, in the field beside them.
  var TOUCH_KEYS = [['0', '0'], ['1', '1'], ['2', '2'], ['3', '3'], ['4', '4'], ['5', '5'],
                    ['6', '6'], ['7', '7'], ['8', '8'], ['9', '9'], ['.', '.'], ['Y', 'Y'],
                    ['N', 'N'], ['Enter', 'Enter'], ['Backspace', 'Backspace'], ['Esc', ESCAPE]];
  // While a recording plays, the replay's keys in their place (recording/terminal_replay.h):
  // Space pauses and resumes, "." plays one key while paused, "-" and "+" halve and double the
  // speed, "[" and "]" jump to the previous and the next marker, "q" ends.
  var REPLAY_KEYS = [['Pause', ' '], ['Step', '.'], ['Slower', '-'], ['Faster', '+'],
                     ['Last mark', '['], ['Next mark', ']'], ['End', 'q']];

  var params = new URLSearchParams(location.search);
  // The longest recording that a replay reads, as the module's build states it (before a module
  // has started, any length: the module then refuses one too long itself).
  function longestRecording() { return page.module.zelmoLongestRecording || Infinity; }
  var queue = [];
  var waiter = null;
  var rows = [];
  var texts = [];          // each row's text as shown
  var drawn = [];          // each row's markup as drawn
  var cursor = null;
  var frame = null;
  var audio = null;
  var endedCallback = null;
  var cursorAttr = -1;
  var borderShown = -1;
  var layout = { foregroundMask: 15, backgroundShift: 4, backgroundMask: 7, blinkBit: 128 };
  var cursorAt = { row: 1, col: 1 };
  var cursorOn = false;     // the cursor shows: a line is being edited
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
    // A line ends with Enter; a question of one key takes any.
    if (reader.keyRead || events.some(function (e) { return /^(Enter|\r|\n)$/.test(e); })) {
      reader.answered = true;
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
    if (Array.from(key).length === 1) return [key];
    if (gameNamed === null || gameNamed.has(key)) return [key];
    return null;
  }

  function onKeyDown(e) {
    if (failed) return;
    if (READER_KEYS.hasOwnProperty(e.key) && !e.ctrlKey && !e.altKey && !e.metaKey) {
      e.preventDefault();
      say(READER_KEYS[e.key]());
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

  function attributeLayout(foregroundMask, backgroundShift, backgroundMask, blinkBit) {
    layout = { foregroundMask: foregroundMask, backgroundShift: backgroundShift,
               backgroundMask: backgroundMask, blinkBit: blinkBit };
  }

  // The module's keys without a character; what waits in the queue that is none of them (a
  // Shift, an F5 pressed while the module loaded) leaves it with its end of key.
  function namedKeys(names) {
    gameNamed = new Set(names);
    var kept = [];
    for (var i = 0; i < queue.length; ++i) {
      var e = queue[i];
      if (Array.from(e).length > 1 && !gameNamed.has(e)) {
        if (queue[i + 1] === END_OF_KEY) ++i;
        continue;
      }
      kept.push(e);
    }
    queue = kept;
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

  // Redraws one row as runs of cells that share their colours; a row drawn as it stands is left
  // alone (the module's first screen over the one the page painted before it).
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
    if (drawn[r] !== html) rows[r].innerHTML = html;
    drawn[r] = html;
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
    cursorOn = cursorShown;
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
  // last spoke, and the question the game asks, each time it asks it (again after a refused
  // answer). A new page is read whole, and otherwise each changed stretch of a row, from word
  // to word. The bridge is read by its places: the figures by their labels, the messages whole,
  // the things of the short range scan as a list of where they are, the long range scan in
  // words; the grid is never read cell by cell. What the player types is not news (the reader
  // echoes typed keys itself). The reader's keys read parts of the bridge on demand.

  // The places of the bridge, as model/bridge_layout.h has them: [row, column, width], both
  // counted from 1.
  var BRIDGE = {
    // Labels of the frame that are on the screen while the bridge is.
    frame: [[3, 5, 'There are'], [4, 38, 'Energy:'], [15, 9, 'COMMAND:']],
    title: [1, 1, 49],  // the title, with the level after it
    deadline: [1, 65, 4],
    message: [2, 1, 60],
    cruisersLeft: [3, 15, 3],
    torpedoes: [3, 48, 3],
    energy: [4, 46, 5],
    stardate: [5, 11, 4],
    condition: [5, 29, 6],
    quadrant: [[5, 48, 1], [5, 52, 1]],
    sector: [[6, 48, 1], [6, 52, 1]],
    // The command input stands left of the prompt fields of rows 15 and 16, which begin with
    // the blank before a question at column 23; the lower message of row 16 may run on into
    // them. Below them, down to row 24, whole rows of messages.
    commandRow: 15,
    secondPromptRow: 16,
    promptColumn: 23,
    lastRow: 24,
  };
  function sectorCell(row, col) { return [row + 5, 2 * col + 4, 1]; }
  function scanCell(k, c) { return [k + 8, 4 * c + 35, 3]; }
  function screenLabel(k) { return [k + 4, 57, 6]; }
  function screenFigure(k) { return [k + 4, 64, 4]; }
  function deviceLabel(k) { return [k + 8, 53, 12]; }
  function deviceState(k) { return [k + 8, 66, 2]; }
  // What the short range scan shows in a sector (model/game_state.h's symbols).
  var SHIP = 'F';
  var THINGS = [['G', 'a cruiser', 'cruisers'], ['B', 'a base', 'bases'], ['*', 'a star', 'stars']];
  // The keys that read parts of the bridge; the game reads none of them.
  var READER_KEYS = { F2: panels, F4: quadrantNow, F8: damageNow, F9: scanNow };

  var reader = {
    spoken: null,      // the rows' texts when the live region last spoke
    question: null,    // the question then asked: {row, from, text}
    keyRead: false,    // it was answered with one key (the cursor was hidden)
    answered: false,   // a key that answers it has come since
    asks: {},          // by the place and the text of each question asked on this page: the
                       // screen when it was asked and the game's messages said with it
    grid: null,        // the sectors of the short range scan as last seen (the trace of a
                       // torpedo blanks them for a while)
    scanCentre: null,  // the quadrant of the long range scan shown, when known
  };

  function say(text) {
    var region = element('said');
    // The same words again are still news: the region is emptied first.
    region.textContent = '';
    region.textContent = text;
  }

  function tidy(text) { return text.replace(/\s+/g, ' ').trim(); }

  // A phrase of the page's own as a sentence.
  function sentence(text) {
    return text.charAt(0).toUpperCase() + text.slice(1) + (/[.!?:]$/.test(text) ? '' : '.');
  }

  function cellsAt(screen, place) {
    return screen[place[0] - 1].substr(place[1] - 1, place[2]);
  }

  // A figure at its place, with what runs on past its field (a figure too wide for its field
  // is written whole after a "%").
  function figureAt(screen, place) {
    var row = screen[place[0] - 1];
    var end = place[1] - 1 + place[2];
    while (end < COLS && row[end] !== ' ') ++end;
    return row.slice(place[1] - 1, end).trim().replace(/^%/, '');
  }

  function pairAt(screen, places) {
    var a = figureAt(screen, places[0]), b = figureAt(screen, places[1]);
    return a && b ? a + '-' + b : '';
  }

  function bridgeShown(screen) {
    return BRIDGE.frame.every(function (label) {
      return cellsAt(screen, [label[0], label[1], label[2].length]) === label[2];
    });
  }

  function screenText(screen) {
    return screen.map(function (t) { return t.trim(); }).filter(Boolean).join('\n');
  }

  // The bridge's figures in the order they are told, each with its words.
  function figures(screen) {
    var found = [];
    var add = function (name, value, words) {
      if (value !== '') found.push({ name: name, words: words(value) });
    };
    add('stardate', figureAt(screen, BRIDGE.stardate), function (v) { return 'stardate ' + v; });
    add('condition', figureAt(screen, BRIDGE.condition),
        function (v) { return 'condition ' + v.toLowerCase(); });
    add('energy', figureAt(screen, BRIDGE.energy), function (v) { return 'energy ' + v; });
    add('torpedoes', figureAt(screen, BRIDGE.torpedoes), function (v) { return v + ' torpedoes'; });
    add('quadrant', pairAt(screen, BRIDGE.quadrant), function (v) { return 'quadrant ' + v; });
    add('sector', pairAt(screen, BRIDGE.sector), function (v) { return 'sector ' + v; });
    add('left', figureAt(screen, BRIDGE.cruisersLeft),
        function (v) { return v + ' cruisers left'; });
    add('deadline', figureAt(screen, BRIDGE.deadline), function (v) { return 'deadline ' + v; });
    for (var k = 1; k <= 4; ++k) {
      if (cellsAt(screen, screenLabel(k)) !== 'Scrn#' + k) continue;
      add('screen' + k, figureAt(screen, screenFigure(k)),
          function (v) { return 'deflector screen ' + k + ': ' + v; });
    }
    for (var d = 1; d <= 6; ++d) {
      var device = cellsAt(screen, deviceLabel(d)).trim();
      add('device' + d, figureAt(screen, deviceState(d)), function (v) {
        return device + (Number(v) < 0 ? ' damaged, ' + v : ' working');
      });
    }
    return found;
  }

  var PANEL_FIGURES = ['stardate', 'condition', 'energy', 'torpedoes', 'quadrant', 'sector', 'left',
                       'deadline'];

  // F2: the bridge's figures as a sentence, or the screen's text where the bridge is not shown.
  function panels() {
    if (!bridgeShown(texts)) return screenText(texts);
    return figures(texts).filter(function (f) { return PANEL_FIGURES.indexOf(f.name) >= 0; })
        .map(function (f) { return f.words; }).join(', ').replace(/^./, function (c) {
          return c.toUpperCase();
        });
  }

  // F8: the deflector screens and the devices.
  function damageNow() {
    if (!bridgeShown(texts)) return screenText(texts);
    var all = figures(texts);
    var screens = all.filter(function (f) { return /^screen/.test(f.name); });
    var devices = all.filter(function (f) { return /^device/.test(f.name); });
    var damaged = devices.filter(function (f) { return / damaged, /.test(f.words); });
    var parts = [];
    if (screens.length) {
      parts.push('Deflector screens: ' + inWords(screens.map(function (f) {
        return f.words.replace(/.*: /, '');
      })) + '.');
    }
    if (damaged.length === 0) {
      parts.push('All devices working.');
    } else {
      parts.push(sentence(damaged.map(function (f) { return f.words; }).join('; ')));
      if (damaged.length < devices.length) parts.push('The other devices working.');
    }
    return parts.join('\n');
  }

  // The 64 sectors of the short range scan, row by row, as the screen shows them; the blanks of
  // a torpedo's trace hold what was there before it.
  function sectors(screen, known) {
    var cells = [];
    for (var r = 1; r <= 8; ++r) {
      for (var c = 1; c <= 8; ++c) {
        var cell = cellsAt(screen, sectorCell(r, c));
        cells.push(cell === ' ' && known ? known[cells.length] : cell);
      }
    }
    return cells;
  }

  function sectorName(index) { return (Math.floor(index / 8) + 1) + '-' + (index % 8 + 1); }

  // "a and b", "a, b and c".
  function inWords(list) {
    return list.length < 2 ? list.join('') : list.slice(0, -1).join(', ') + ' and ' +
        list[list.length - 1];
  }

  // What the sectors hold, kind by kind: "cruisers at 3-4 and 5-6, a base at 1-8, ...".
  function things(cells) {
    var kinds = [];
    THINGS.forEach(function (thing) {
      var where = [];
      cells.forEach(function (cell, i) { if (cell === thing[0]) where.push(sectorName(i)); });
      if (where.length) kinds.push((where.length === 1 ? thing[1] : thing[2]) + ' at ' +
                                   inWords(where));
    });
    return kinds.join(', ');
  }

  // F4: where the ship and everything else stands in the quadrant.
  function quadrantNow() {
    if (!bridgeShown(texts)) return screenText(texts);
    var cells = sectors(texts, reader.grid);
    var ship = cells.indexOf(SHIP);
    var parts = [];
    if (ship >= 0) parts.push('the Farstrider at ' + sectorName(ship));
    var rest = things(cells);
    parts.push(rest || 'nothing else');
    return 'Quadrant ' + (pairAt(texts, BRIDGE.quadrant) || '?') + ': ' + parts.join(', ') + '.';
  }

  // The long range scan's codes, row by row ('' while it has not been made).
  function scanCodes(screen) {
    var codes = [];
    for (var k = 1; k <= 3; ++k) {
      for (var c = 1; c <= 3; ++c) codes.push(cellsAt(screen, scanCell(k, c)).trim());
    }
    return codes;
  }

  var AROUND = ['above left', 'above', 'above right', 'left', 'the centre', 'right',
                'below left', 'below', 'below right'];

  // The scan in words, each quadrant by its number where the scan's centre is known: its code's
  // digits are the cruisers, the bases and the stars there.
  function scanWords(screen, centre) {
    var codes = scanCodes(screen);
    if (codes.join('') === '') return 'No long range scan yet.';
    var level = /level\s+(\d+)/.exec(cellsAt(screen, BRIDGE.title));
    var size = level ? Number(level[1]) + 4 : 8;
    var parts = [];
    codes.forEach(function (code, i) {
      var name = AROUND[i];
      if (centre) {
        var row = centre[0] + Math.floor(i / 3) - 1, col = centre[1] + i % 3 - 1;
        if (row < 1 || col < 1 || row > size || col > size) return;  // beyond the galaxy
        name = row + '-' + col;
      }
      var n = Number(code);
      var counts = [[Math.floor(n / 100), 'cruiser', 'cruisers'],
                    [Math.floor(n / 10) % 10, 'base', 'bases'], [n % 10, 'star', 'stars']]
          .filter(function (c) { return c[0] > 0; })
          .map(function (c) { return c[0] + ' ' + (c[0] === 1 ? c[1] : c[2]); });
      parts.push(name + (counts.length ? ' has ' + inWords(counts) : ' is empty'));
    });
    return (centre ? 'Long range scan around quadrant ' + centre.join('-') : 'Long range scan') +
        ': ' + parts.join('; ') + '.';
  }

  // F9: the last long range scan.
  function scanNow() {
    if (!bridgeShown(texts)) return screenText(texts);
    return scanWords(texts, reader.scanCentre);
  }

  function quadrantOf(screen) {
    var q = pairAt(screen, BRIDGE.quadrant);
    return q ? q.split('-').map(Number) : null;
  }

  // The part of a row that one question or message holds: on the bridge the command input and
  // the prompt fields of rows 15 and 16 are apart, elsewhere a row is one.
  function partOf(screen, onBridge, row, col) {
    var apart = row === BRIDGE.commandRow ||
        (row === BRIDGE.secondPromptRow && screen[row - 1][BRIDGE.promptColumn - 2] === ' ');
    if (!onBridge || !apart) return [row, 1, COLS];
    var from = BRIDGE.promptColumn;
    return col >= from ? [row, from, COLS - from + 1] : [row, 1, from - 1];
  }

  // The bridge's messages in the order they are read: the message line, the prompt fields,
  // the lower message and the rows below.
  function messageParts(screen) {
    var from = BRIDGE.promptColumn;
    var parts = [BRIDGE.message, [BRIDGE.commandRow, from, COLS - from + 1]];
    var second = partOf(screen, true, BRIDGE.secondPromptRow, from);
    parts.push(second);
    if (second[1] === from) parts.push([BRIDGE.secondPromptRow, 1, from - 1]);
    for (var row = BRIDGE.secondPromptRow + 1; row <= BRIDGE.lastRow; ++row) {
      parts.push([row, 1, COLS]);
    }
    return parts;
  }

  function samePart(a, b) { return a && b && a[0] === b[0] && a[1] === b[1]; }

  // What changed on the bridge, in words: the figures, the long range scan, the things of the
  // short range scan.
  function bridgeChanges(before, now) {
    var lines = [];
    var was = {};
    figures(before).forEach(function (f) { was[f.name] = f.words; });
    figures(now).forEach(function (f) {
      if (was[f.name] !== f.words) lines.push(sentence(f.words));
    });
    var scan = scanCodes(now);
    if (scan.join('') !== '' && scan.join() !== scanCodes(before).join()) {
      reader.scanCentre = quadrantOf(now);
      lines.push(scanWords(now, reader.scanCentre));
    }
    var known = reader.grid || sectors(before, null);
    var cells = sectors(now, known);
    var added = cells.some(function (c, i) { return c !== SHIP && c !== '.' && c !== known[i]; });
    if (added || pairAt(before, BRIDGE.quadrant) !== pairAt(now, BRIDGE.quadrant)) {
      lines.push(inQuadrant(cells));
    } else {
      var gone = known.map(function (c, i) { return c !== cells[i] && c !== SHIP ? c : '.'; });
      if (things(gone)) lines.push(sentence('gone from the quadrant: ' + things(gone)));
    }
    reader.grid = cells;
    return lines;
  }

  function inQuadrant(cells) {
    return sentence('in the quadrant: ' + (things(cells) || 'nothing but the Farstrider'));
  }

  // The bridge when it comes on the screen: its figures and what the quadrant holds.
  function bridgeAnew(now) {
    reader.grid = sectors(now, null);
    reader.scanCentre = null;
    return [sentence(panels()), inQuadrant(reader.grid)];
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

  // What to say at a wait for a key, or at the end of the program (`ended`: no question), as
  // lines; the live region's state moves on to now.
  function news(ended) {
    var now = texts.slice();
    var before = reader.spoken;
    var last = reader.question;
    var onBridge = bridgeShown(now);
    var part = partOf(now, onBridge, cursorAt.row, cursorAt.col);
    // The question: what stands before the cursor in its part of the row, without the key
    // prompt ("*") that the key read replaces.
    var question = tidy(now[part[0] - 1].slice(part[1] - 1, cursorAt.col - 1))
        .replace(/\s*\*$/, '');
    if (ended) {
      question = '';
    } else if (!question && cursorAt.col === 1 && cursorAt.row > 1) {
      // A line was ended after the question (the computer's target, after its row): it is the
      // last part of the row above that holds anything.
      part = partOf(now, onBridge, cursorAt.row - 1, COLS);
      if (!tidy(cellsAt(now, part)) && part[1] > 1) part = partOf(now, onBridge, part[0], 1);
      question = tidy(cellsAt(now, part));
    }
    var asked = !last || reader.answered || !samePart(part, [last.row, last.from]);
    if (asked && last && samePart(part, [last.row, last.from]) && last.text &&
        question.indexOf(last.text) === 0) {
      // Asked again after the last time on the same row: the second time is the question.
      var again = question.slice(last.text.length).trim();
      if (again.indexOf(last.text) >= 0) question = again;
    }
    // A part where the player typed an answer after the last question is not news, while the
    // question still begins it.
    var typedIn = function (p, text) {
      return (samePart(p, part)) || (last && samePart(p, [last.row, last.from]) && last.text &&
                                     tidy(text).indexOf(last.text) === 0);
    };
    var lines = [];
    var messages = [];
    var whole = false;
    var key = part[0] + ':' + part[1] + ':' + question;
    var earlier = asked && reader.asks.hasOwnProperty(key) ? reader.asks[key] : null;
    if (earlier && now.every(function (t, r) { return t === earlier.screen[r]; })) {
      // Asked again with the screen as it was then: the answer was refused as before, and the
      // messages of that time stand for it again.
      messages = earlier.messages;
    } else if (onBridge && before && bridgeShown(before)) {
      lines = bridgeChanges(before, now);
      messageParts(now).forEach(function (p) {
        var text = cellsAt(now, p);
        if (text === cellsAt(before, p) || typedIn(p, text) || !tidy(text)) return;
        messages.push(tidy(text));
      });
    } else if (onBridge) {
      lines = bridgeAnew(now);
      reader.asks = {};
    } else {
      var changed = 0;
      if (before) for (var r = 0; r < ROWS; ++r) if (before[r] !== now[r]) ++changed;
      whole = !before || changed > ROWS / 2;
      if (whole) {
        lines = now.map(function (t) { return t.trim(); }).filter(Boolean);
        reader.asks = {};
      } else {
        for (var row = 0; row < ROWS; ++row) {
          if (before[row] === now[row] || typedIn([row + 1, 1], now[row])) continue;
          var stretch = changedStretch(before[row], now[row]);
          if (stretch) messages.push(stretch);
        }
      }
    }
    lines = lines.concat(messages);
    // A new page holds its question.
    if (asked && question && !whole) lines.push(question);
    if (asked || whole) {
      reader.question = { row: part[0], from: part[1], text: question };
      reader.asks[key] = { screen: now, messages: messages };
    }
    reader.spoken = now;
    reader.keyRead = !cursorOn;
    reader.answered = false;
    return lines;
  }

  function announce() {
    var lines = news();
    if (lines.length) say(lines.join('\n'));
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
    file.slice(0, longestRecording() + 1).arrayBuffer().then(function (buffer) {
      page.dropped = new Uint8Array(buffer);
      replaying(true);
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
    replaying(false);
    // What the end shows, its hidden parts left out: the recording's link only where there is
    // one, the hall's button only where a hall serves the page.
    var lines = news(true);
    lines.push(tidy(element('ended').innerText));
    say(lines.join('\n'));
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
    // The end's button had the focus: it goes back to the screen.
    if (element('ended').contains(document.activeElement) ||
        document.activeElement === document.body) {
      element('screen').focus({ preventScroll: true });
    }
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

  function moduleMissing(script) {
    fail('The game could not be loaded: ' + script + ' did not arrive from the server. Reload the ' +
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
    // The first screen goes in as soon as there are rows for it; the page is laid out after.
    firstScreen();
    var keys = element('keys');
    var addKeys = function (list, kind) {
      list.forEach(function (entry) {
        var button = document.createElement('button');
        button.type = 'button';
        button.className = kind;
        button.textContent = entry[0];
        button.dataset.key = entry[1];
        keys.appendChild(button);
      });
    };
    addKeys(TOUCH_KEYS, 'game');
    addKeys(REPLAY_KEYS, 'replay');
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
    replaying(params.has('replay') || params.has('watch'));
    showKeys();
    // Keys reach the game through the screen, which has the focus from the start: a screen
    // reader passes them on to an application that has it.
    screen.focus({ preventScroll: true });
  }

  // A recording plays from now on, or no more: the touch keys are the replay's or the game's.
  function replaying(on) {
    if (document.body.classList.contains('replaying') === on) return;
    document.body.classList.toggle('replaying', on);
    if (document.body.classList.contains('touch')) fit();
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
  // While this tab holds the game it says so in the browser's local storage, which the next
  // page reads at once (see firstScreen); a tab that goes into the browser's history of pages
  // takes it back, and says it again if it comes back from there.
  var TAB = Date.now() + ':' + Math.random();
  var holding = false;

  function noteHeld(held) {
    try {
      if (held) {
        localStorage.setItem(HELD, TAB);
      } else if (localStorage.getItem(HELD) === TAB) {
        localStorage.removeItem(HELD);
      }
    } catch (e) {
      // A browser that keeps no local storage gets no first screen before the module.
    }
  }
  window.addEventListener('pagehide', function () { noteHeld(false); });
  window.addEventListener('pageshow', function (e) { if (e.persisted && holding) noteHeld(true); });

  function holdGame() {
    return new Promise(function (resolve) {
      if (typeof navigator == 'undefined' || !navigator.locks) {
        return resolve(function () {});
      }
      var hold = function () {
        holding = true;
        noteHeld(true);
        return new Promise(function (release) {
          resolve(function () {
            holding = false;
            noteHeld(false);
            release();
          });
        });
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

  // --- the first screen, before the module ---
  //
  // A visitor with no game kept sees the game's first screen at once, before the module has
  // loaded: the build drew it with the browser's terminal into index.html (from
  // web/first_screen.cpp), and the page shows and announces it as the module would. The module
  // then draws the same cells over it, which changes nothing on the page, and finds its
  // question said already. The page paints it only where it is sure to be the first screen, as
  // two marks in the browser's local storage tell at once (the module's storage and the game's
  // lock answer only later): no game is kept (the module says so whenever it reads, writes or
  // removes the game, before a write and after a removal), and no tab holds the game (the tab
  // that holds it says so while it does). Where either is in doubt, and for an address with a
  // query (a seed, a replay, a new game, ...), the page waits for the module's first screen.
  // index.html reads the marks and makes the cells ready while this script loads
  // (zelmoFirstScreen).
  var KEPT = zelmoMarks.kept;
  var HELD = zelmoMarks.held;

  function gameKept(kept) {
    try {
      localStorage.setItem(KEPT, kept ? '1' : '0');
    } catch (e) {
      // Nothing is painted before the module, then.
    }
  }

  function firstScreen() {
    var first = zelmoFirstScreen;
    if (!first) return;
    attributeLayout.apply(null, first.layout);
    show.apply(null, first.cells);
    announce();
  }

  var page = {
    attributeLayout: attributeLayout,
    namedKeys: namedKeys,
    show: show,
    nextInput: nextInput,
    whenInput: whenInput,
    beep: beep,
    ended: ended,
    stopWaiting: stopWaiting,
    longestRecording: longestRecording,
    status: status,
    // A recording dropped on the page that the module has not taken yet.
    dropped: null,
    recording: null,
    recorded: recording,
    refuse: refuse,
    moduleMissing: moduleMissing,
    // The module that runs (zelmoModule below): the settings given to it, which it completes
    // with its own (FS, the build's settings).
    module: {},
    // The game's module leaves a recording to the module that plays recordings.
    replayElsewhere: function () { zelmoModule('zelmo-replay', 'zelmoReplay'); },
    moduleFailed: moduleFailed,
    gameKept: gameKept,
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
function zelmoSettings() {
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
    preRun.push(function (module) {
      module.addRunDependency('replay');
      var fetched = from.origin === location.origin
          ? fetch(from.href).then(function (r) {
              if (!r.ok) throw new Error(r.status + ' ' + r.statusText);
              return r.arrayBuffer();
            })
          : Promise.reject(new Error('not of this page\'s site'));
      fetched.then(function (buffer) {
        module.FS.mkdirTree('/replay');
        module.FS.writeFile(file, new Uint8Array(buffer.slice(0, zelmoPage.longestRecording() + 1)));
        module.removeRunDependency('replay');
      }, function (error) {
        zelmoPage.refuse('zelmo: ' + from.href + ' cannot be read (' + error.message + ')');
      });
    });
  }
  return { arguments: args, onAbort: zelmoPage.moduleFailed, preRun: preRun };
}

// Loads and starts a module: the game's (zelmo.js, zelmo.wasm), or the one that also plays
// recordings (zelmo-replay.js, zelmo-replay.wasm), which a plain game never downloads.
function zelmoModule(name, exported) {
  var script = document.createElement('script');
  script.src = name + '.js';
  script.async = true;
  script.onload = function () {
    zelmoPage.module = zelmoSettings();
    window[exported](zelmoPage.module);
  };
  script.onerror = function () { zelmoPage.moduleMissing(name + '.js'); };
  document.body.appendChild(script);
}

(function () {
  var params = new URLSearchParams(location.search);
  if (params.has('replay') || params.has('watch')) {
    zelmoModule('zelmo-replay', 'zelmoReplay');
  } else {
    zelmoModule('zelmo', 'zelmoGame');
  }
})();
