// Runs inside the game's loader before the game starts (linked with --pre-js): the data folder
// /data kept in the browser's IndexedDB, and the page's lifecycle handed to the game.
//
// Storage. The game writes its files into memory (/data); every file change marks the folder
// changed, and after the frame in which it happened the folder is handed to IndexedDB in one
// transaction (so the stored folder is always one frame's picture of it: a save file is either
// the old or the new one, never half of one). Only one hand-over runs at a time; changes made
// while one runs are handed over right after it. Going hidden and pagehide hand it over at once.
/* global Module, FS, IDBFS, addRunDependency, removeRunDependency */
(function () {
  'use strict';
  var DATA = '/data';
  var changed = false;
  var syncing = false;
  var again = false;
  var syncs = 0;
  var failures = 0;

  function underData(path) {
    return typeof path === 'string' && (path === DATA || path.indexOf(DATA + '/') === 0);
  }

  function syncNow() {
    if (syncing) {
      again = true;
      return;
    }
    changed = false;
    syncing = true;
    FS.syncfs(false, function (err) {
      syncing = false;
      syncs++;
      if (err) {
        failures++;
        console.error('zelvaro: cannot store the data folder: ' + err);
        changed = true;  // try again after the next frame
      }
      if (again) {
        again = false;
        syncNow();
      }
      if (Module.zelvaroStored) Module.zelvaroStored(syncs, failures);
    });
  }

  // Every way the game changes a file goes through one of these.
  function watch(name, pathOf) {
    var original = FS[name];
    FS[name] = function () {
      var path = pathOf.apply(null, arguments);
      if (underData(path)) changed = true;
      return original.apply(FS, arguments);
    };
  }

  Module.preRun = Module.preRun || [];
  Module.preRun.push(function () {
    FS.mkdir(DATA);
    FS.mount(IDBFS, {}, DATA);
    watch('write', function (stream) { return stream && stream.path; });
    watch('truncate', function (path) { return typeof path === 'string' ? path : ''; });
    watch('ftruncate', function (fd) { var s = FS.getStream(fd); return s && s.path; });
    watch('rename', function (from) { return from; });
    watch('unlink', function (path) { return path; });
    watch('mkdir', function (path) { return path; });
    watch('rmdir', function (path) { return path; });
    addRunDependency('zelvaro-data');
    FS.syncfs(true, function (err) {
      if (err) console.error('zelvaro: cannot read the stored data folder: ' + err);
      removeRunDependency('zelvaro-data');
    });
  });

  var frames = 0;
  Module.zelvaroFrameDone = function (realtime, gameTime) {
    if (frames++ === 0 && Module.zelvaroFirstFrameHook) Module.zelvaroFirstFrameHook();
    // A test's picture of the first frame at or after a game time (which, unlike the real time,
    // leaves out the loading): read in the same task as the frame was drawn, before it is shown.
    if (Module.zelvaroCaptureAt != null && !Module.zelvaroCapture && gameTime >= Module.zelvaroCaptureAt) {
      Module.zelvaroCapture = Module.canvas.toDataURL('image/png');
      Module.zelvaroCaptureTime = gameTime;
    }
    if (changed) syncNow();
  };
  Module.zelvaroFlush = function () {
    syncNow();
  };
  Module.zelvaroStorageState = function () {
    return {changed: changed, syncing: syncing, syncs: syncs, failures: failures};
  };

  // Hidden is the background: the game pauses, its sound stops and its stores commit; then the
  // folder goes to IndexedDB. Visible again is the foreground.
  function setHidden(hidden) {
    if (!Module.calledRun || !Module._zel_web_lifecycle) return;
    Module._zel_web_lifecycle(hidden ? 1 : 0);
    if (hidden) syncNow();
  }
  document.addEventListener('visibilitychange', function () {
    setHidden(document.visibilityState === 'hidden');
  });
  window.addEventListener('pagehide', function () { setHidden(true); });
  window.addEventListener('pageshow', function (e) { if (e.persisted) setHidden(false); });
})();
