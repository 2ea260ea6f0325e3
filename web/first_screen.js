// The browser's terminal's imports for web/first_screen.cpp under node: the screen that the
// terminal hands the page at the program's first wait for a key, printed as the page takes it
// before its module has loaded (firstScreen in web/page/page.js):
//   {"layout": [the four numbers of zelmo_attribute_layout],
//    "show": [cursorRow, cursorCol, cursorShown, border] as zelmo_show gives them,
//    "rows": 25 rows, each its runs of cells of one attribute byte as [attr, cells, text],
//            the text without the blanks at its end (and left out when it is all blank)}
// The page is 80 x 25 cells; '<' is written as \u003c, so that the text stays inside the
// page's script element.
mergeInto(LibraryManager.library, {
  $firstScreen: { layout: null, shown: null },

  zelmo_attribute_layout__deps: ['$firstScreen'],
  zelmo_attribute_layout: function (foregroundMask, backgroundShift, backgroundMask, blinkBit) {
    firstScreen.layout = [foregroundMask, backgroundShift, backgroundMask, blinkBit];
  },

  zelmo_named_keys: function (names) {},

  zelmo_show__deps: ['$firstScreen'],
  zelmo_show: function (glyphs, attrs, changedRows, cursorRow, cursorCol, cursorShown, border) {
    firstScreen.shown = {
      glyphs: HEAPU16.slice(glyphs >> 1, (glyphs >> 1) + 2000),
      attrs: HEAPU8.slice(attrs, attrs + 2000),
      show: [cursorRow, cursorCol, cursorShown !== 0, border],
    };
  },

  zelmo_next_input: function (text, size) { return 0; },

  zelmo_wait_input__deps: ['$firstScreen'],
  zelmo_wait_input: function () {
    var shown = firstScreen.shown;
    var rows = [];
    for (var r = 0; r < 25; ++r) {
      var runs = [];
      for (var c = 0; c < 80;) {
        var at = r * 80 + c, end = c + 1;
        while (end < 80 && shown.attrs[r * 80 + end] === shown.attrs[at]) ++end;
        var text = String.fromCharCode.apply(null, shown.glyphs.subarray(at, r * 80 + end))
            .replace(/ +$/, '');
        runs.push(text ? [shown.attrs[at], end - c, text] : [shown.attrs[at], end - c]);
        c = end;
      }
      rows.push(runs);
    }
    var screen = { layout: firstScreen.layout, show: shown.show, rows: rows };
    process.stdout.write(JSON.stringify(screen).replace(/</g, '\\u003c') + '\n');
    process.exit(0);
  },

  zelmo_wait_input_within: function (ms) { return 0; },
  zelmo_beep: function () {},
  zelmo_wait_restart: function (seed, day) {},
  zelmo_status: function (line) {},
  zelmo_dropped_size: function () { return 0; },
  zelmo_dropped_take: function (bytes) {},
});
