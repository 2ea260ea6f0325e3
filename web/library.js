// The module's side of the page: the functions that the browser's terminal
// (terminals/web_terminal.cpp) and file channel (platform/web_files.cpp) import. The screen, the
// keyboard, the sound and the end of the program belong to the page script (page.js, the
// global zelmoPage); the storage is here, over the module's file system.
//
// The functions that wait (for a key, a pause, the storage) suspend the program through
// Asyncify and resume it from a promise or an event: nothing runs while the game waits.

mergeInto(LibraryManager.library, {
  zelmo_attribute_layout: function (foregroundMask, backgroundShift, backgroundMask, blinkBit) {
    zelmoPage.attributeLayout(foregroundMask, backgroundShift, backgroundMask, blinkBit);
  },

  zelmo_named_keys: function (names) {
    zelmoPage.namedKeys(UTF8ToString(names).split('\n').filter(Boolean));
  },

  zelmo_show: function (glyphs, attrs, changedRows, cursorRow, cursorCol, cursorShown, border) {
    zelmoPage.show(HEAPU16.subarray(glyphs >> 1, (glyphs >> 1) + 2000),
                   HEAPU8.subarray(attrs, attrs + 2000), changedRows >>> 0,
                   cursorRow, cursorCol, cursorShown !== 0, border);
  },

  // The page's events are texts: a character, a key's name, or '' after each key's events.
  zelmo_next_input: function (text, size) {
    var input = zelmoPage.nextInput();
    if (input === null) return 0;
    stringToUTF8(input, text, size);
    return 1;
  },

  zelmo_wait_input: function () {
    return Asyncify.handleSleep(function (wakeUp) {
      zelmoPage.whenInput(function () { wakeUp(0); });
    });
  },

  zelmo_wait_input_within: function (ms) {
    return Asyncify.handleSleep(function (wakeUp) {
      var timer = setTimeout(function () {
        zelmoPage.stopWaiting();
        wakeUp(0);
      }, ms);
      zelmoPage.whenInput(function () {
        clearTimeout(timer);
        wakeUp(1);
      });
    });
  },

  zelmo_status: function (line) {
    zelmoPage.status(UTF8ToString(line));
  },

  zelmo_dropped_size: function () {
    return zelmoPage.dropped ? zelmoPage.dropped.length : 0;
  },

  zelmo_dropped_take: function (bytes) {
    HEAPU8.set(zelmoPage.dropped, bytes);
    zelmoPage.dropped = null;
  },

  zelmo_beep: function () {
    zelmoPage.beep();
  },

  zelmo_wait_restart: function (seed, day) {
    var daily = UTF8ToString(day);
    return Asyncify.handleSleep(function (wakeUp) {
      zelmoPage.ended(seed >>> 0, daily, function () { wakeUp(0); });
    });
  },

  zelmo_recording: function (name, bytes, length) {
    zelmoPage.recorded(UTF8ToString(name), HEAPU8.slice(bytes, bytes + length));
  },

  zelmo_replay_elsewhere: function () {
    zelmoPage.replayElsewhere();
  },

  zelmo_refuse: function (line) {
    zelmoPage.refuse(UTF8ToString(line));
  },

  // --- the storage ---
  //
  // The player's directory is an IDBFS mount. Its files are read in whole before every
  // operation and written out whole after every change, under a Web Lock that all tabs of the
  // page share, so a tab always works on what the last one left. IDBFS copies only entries
  // whose times differ, so the times are forced: every local file is marked as unknown before
  // a read, and every file gets a fresh time, later than any seen, before a write.

  // The storage is asked for as soon as this script has run, while the module is still fetched
  // and compiled: the game asks for it before its first screen, since a game in progress may be
  // waiting there. The database is opened by IDBFS itself, in its own layout; the player's
  // directory names it (Module.zelmoDataDirectory, given by the build as the game's own).
  $zelmoStorage__deps: ['$FS', '$IDBFS'],
  $zelmoStorage__postset: 'Promise.resolve().then(function () {' +
                          '  zelmoStorage.open(Module.zelmoDataDirectory); });',
  $zelmoStorage: {
    mount: null,          // the mounted directory, null while the storage is unavailable
    release: null,        // ends the hold of the storage lock
    holdsGame: false,     // this tab keeps the game in progress
    lastTime: 0,          // the latest file time seen or given
    opening: {},          // per directory, the promise of {db, holdsGame}, or of null

    // The database, opened by IDBFS, with writes that are on the disk when they complete, as
    // the terminal program's files are.
    database: function (name) {
      return new Promise(function (resolve) {
        if (zelmoPage.storageOff || typeof indexedDB == 'undefined') return resolve(null);
        IDBFS.getDB(name, function (error, db) {
          if (error || !db) return resolve(null);
          if (!db.zelmoStrict) {
            var transaction = db.transaction.bind(db);
            db.transaction = function (stores, mode) {
              return mode === 'readwrite' ? transaction(stores, mode, { durability: 'strict' })
                                          : transaction(stores, mode);
            };
            db.zelmoStrict = true;
          }
          resolve(db);
        });
      });
    },

    // Resolves to {db, holdsGame} for the storage of the directory, or null without storage.
    // The page has asked for the game's lock as it loaded; a tab without storage lets go of
    // the lock, since it keeps no game.
    open: function (name) {
      if (!zelmoStorage.opening[name]) {
        zelmoStorage.opening[name] = Promise.all([zelmoStorage.database(name), zelmoPage.game])
            .then(function (both) {
              var db = both[0], release = both[1];
              if (!db) {
                if (release) release();
                return null;
              }
              return { db: db, holdsGame: release !== null };
            });
      }
      return zelmoStorage.opening[name];
    },

    files: function () {
      var found = [];
      var look = function (dir) {
        FS.readdir(dir).forEach(function (name) {
          if (name === '.' || name === '..') return;
          var path = dir + '/' + name;
          var node = FS.lookupPath(path).node;
          if (FS.isDir(node.mode)) look(path); else found.push(node);
        });
      };
      look(zelmoStorage.mount);
      return found;
    },

    // Runs IDBFS's copy in one direction; calls back with true when it worked.
    sync: function (pull, done) {
      if (zelmoStorage.mount === null) return done(false);
      try {
        if (pull) {
          zelmoStorage.files().forEach(function (node) { node.timestamp = 0; });
        } else {
          var time = Math.max(Date.now(), zelmoStorage.lastTime + 1);
          zelmoStorage.lastTime = time;
          zelmoStorage.files().forEach(function (node) { node.timestamp = time; });
        }
      } catch (e) {
        return done(false);
      }
      FS.syncfs(pull, function (error) {
        if (!error && pull) {
          zelmoStorage.files().forEach(function (node) {
            zelmoStorage.lastTime = Math.max(zelmoStorage.lastTime, node.timestamp);
          });
        }
        done(!error);
      });
    },
  },

  zelmo_storage_open__deps: ['$zelmoStorage'],
  zelmo_storage_open: function (directory) {
    var path = UTF8ToString(directory);
    return Asyncify.handleSleep(function (wakeUp) {
      // The page may be told to do without (a test of what happens when the browser keeps no
      // storage); IndexedDB then looks absent, and the opening fails as it would.
      IDBFS.indexedDB = function () {
        return zelmoPage.storageOff || typeof indexedDB == 'undefined' ? null : indexedDB;
      };
      // The database (and the game) were asked for while the module loaded.
      zelmoStorage.open(path).then(function (opened) {
        if (!opened) return wakeUp(0);
        try {
          FS.mount(IDBFS, {}, path);
        } catch (e) {
          return wakeUp(0);
        }
        zelmoStorage.mount = path;
        zelmoStorage.sync(true, function (ok) {
          if (!ok) {
            zelmoStorage.mount = null;
            return wakeUp(0);
          }
          zelmoStorage.holdsGame = opened.holdsGame;
          wakeUp(1);
        });
      });
    });
  },

  zelmo_storage_lock__deps: ['$zelmoStorage'],
  zelmo_storage_lock: function () {
    return Asyncify.handleSleep(function (wakeUp) {
      if (typeof navigator == 'undefined' || !navigator.locks) return wakeUp(0);
      navigator.locks.request('zelmo-files', function () {
        return new Promise(function (release) {
          zelmoStorage.release = release;
          wakeUp(0);
        });
      }).catch(function () { wakeUp(0); });
    });
  },

  zelmo_storage_unlock__deps: ['$zelmoStorage'],
  zelmo_storage_unlock: function () {
    var release = zelmoStorage.release;
    zelmoStorage.release = null;
    if (release) release();
  },

  zelmo_storage_sync__deps: ['$zelmoStorage'],
  zelmo_storage_sync: function (pull) {
    return Asyncify.handleSleep(function (wakeUp) {
      zelmoStorage.sync(pull !== 0, function (ok) { wakeUp(ok ? 1 : 0); });
    });
  },

  zelmo_storage_declined: function () {
    return zelmoPage.storageOff ? 1 : 0;
  },

  // Whether a game is kept in the storage, as the saved game's file has just found or is about
  // to make it: the page paints the game's first screen before the module only when none is.
  zelmo_game_kept: function (kept) {
    zelmoPage.gameKept(kept !== 0);
  },

  zelmo_storage_holds_game__deps: ['$zelmoStorage'],
  zelmo_storage_holds_game: function () {
    return zelmoStorage.holdsGame ? 1 : 0;
  },
});
