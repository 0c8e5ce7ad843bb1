// The page around the game: reads the URL options (the command line's, for tests and QA), makes
// sure only one tab plays from this origin's data, sets up the game's loader and starts it.
//   ?scene=Level3&car=2&quality=0&autodrive=1&seconds=30&report=1
// Each option becomes its command-line form and is checked by the game as the command line is;
// a bad one is shown as a one-line error. With report=1 the run report (the --report JSON) is in
// window.zelvaroReport and in the element #zelvaro-report when the run ends.
(function () {
  'use strict';
  var status = document.getElementById('zelvaro-status');
  var reportBox = document.getElementById('zelvaro-report');
  var canvas = document.getElementById('canvas');
  var REPORT = '/report.json';
  var errors = [];
  canvas.addEventListener('contextmenu', function (e) { e.preventDefault(); });

  function show(text, isError) {
    if (window.zelvaroError && !isError) return;  // an error stays in view
    status.textContent = text;
    status.className = isError ? 'error' : '';
    status.style.display = text ? 'block' : 'none';
    if (isError) window.zelvaroError = text;
  }

  // URL options to arguments. Flags take 1 (on) or 0 (off); every other value is passed on as
  // it stands for the game to check.
  var VALUED = {scene: '--scene', car: '--car', quality: '--quality', seconds: '--seconds'};
  var FLAGS = {autodrive: '--autodrive', report: null};
  function argumentsFromUrl(search) {
    var args = ['--gles', '--data-dir', '/data'];
    var wantReport = false;
    var params = new URLSearchParams(search);
    var bad = null;
    params.forEach(function (value, key) {
      if (bad) return;
      if (Object.prototype.hasOwnProperty.call(VALUED, key)) {
        args.push(VALUED[key], value);
      } else if (Object.prototype.hasOwnProperty.call(FLAGS, key)) {
        if (value !== '0' && value !== '1') bad = key + ': expected 0 or 1, got \'' + value + '\'';
        else if (value === '1' && key === 'report') wantReport = true;
        else if (value === '1') args.push(FLAGS[key]);
      } else {
        bad = 'unknown option \'' + key + '\'';
      }
    });
    if (wantReport) args.push('--report', REPORT);
    return {args: args, error: bad, report: wantReport};
  }

  var options = argumentsFromUrl(window.location.search);
  if (options.error) {
    show('zelvaro: ' + options.error, true);
    return;
  }

  // A new build replaces the cached one on the next visit (the worker checks on every load).
  if ('serviceWorker' in navigator && window.isSecureContext) {
    navigator.serviceWorker.register('sw.js').catch(function (e) {
      console.warn('zelvaro: no offline copy: ' + e);
    });
  }

  // The browser's back gesture is the game's back key: one history entry of our own is kept
  // ahead of the page, and going back to it is a back press.
  function armBack() {
    history.pushState({zelvaro: 'back'}, '');
  }
  window.addEventListener('popstate', function () {
    armBack();
    if (window.Module && Module.calledRun && Module._zel_web_back) Module._zel_web_back();
  });

  // Tilt steering: the device's acceleration (gravity included) in g, turned to the screen's
  // orientation, as a phone's accelerometer reports it to the game. Browsers that ask for
  // permission get asked on the first tap.
  function screenAngle() {
    if (screen.orientation && typeof screen.orientation.angle === 'number') return screen.orientation.angle;
    return typeof window.orientation === 'number' ? window.orientation : 0;
  }
  function onMotion(e) {
    var a = e.accelerationIncludingGravity;
    if (!a || a.x === null || !window.Module || !Module.calledRun || !Module._zel_web_tilt) return;
    var x = -a.x / 9.81, y = -a.y / 9.81, z = -a.z / 9.81;
    var sx = x, sy = y;
    switch ((screenAngle() % 360 + 360) % 360) {
      case 90: sx = y; sy = -x; break;
      case 180: sx = -x; sy = -y; break;
      case 270: sx = -y; sy = x; break;
    }
    Module._zel_web_tilt(sx, sy, z);
  }
  function listenMotion() {
    window.addEventListener('devicemotion', onMotion);
  }
  if (typeof DeviceMotionEvent !== 'undefined' && typeof DeviceMotionEvent.requestPermission === 'function') {
    var ask = function () {
      DeviceMotionEvent.requestPermission().then(function (answer) {
        if (answer === 'granted') listenMotion();
      }).catch(function () {});
      window.removeEventListener('touchend', ask);
    };
    window.addEventListener('touchend', ask);
  } else {
    listenMotion();
  }

  // A lost drawing context is not restored in place: the page says so, stores the data folder
  // and reloads.
  canvas.addEventListener('webglcontextlost', function (e) {
    e.preventDefault();
    show('The graphics were reset by the browser; reloading…', false);
    if (window.Module && Module.zelvaroFlush) Module.zelvaroFlush();
    setTimeout(function () { window.location.reload(); }, 1000);
  });

  function runEnded(code) {
    if (options.report) {
      try {
        var text = FS.readFile(REPORT, {encoding: 'utf8'});
        reportBox.textContent = text;
        window.zelvaroReport = JSON.parse(text);
      } catch (e) {
        show('zelvaro: the run report could not be read: ' + e, true);
      }
    }
    window.zelvaroExitStatus = code;
    if (code !== 0) {
      var last = errors.filter(function (l) { return l.indexOf('zelvaro: ') === 0; }).pop();
      show(last || ('zelvaro: the game stopped with status ' + code), true);
    } else if (!options.report) {
      show('Thanks for playing. Reload to play again.', false);
    }
  }

  function start() {
    var touch = window.matchMedia && window.matchMedia('(pointer: coarse)').matches;
    window.Module = {
      canvas: canvas,
      arguments: options.args,
      // On a touch screen the on-screen driving buttons are on from the first launch.
      zelvaroDeviceConfig: touch ? {game: {touch_controls: true}} : {},
      print: function (line) { console.log(line); },
      printErr: function (line) {
        errors.push(line);
        if (errors.length > 50) errors.shift();
        console.warn(line);
      },
      zelvaroExited: runEnded,
      onAbort: function (what) { show('zelvaro: the game stopped: ' + what, true); },
      setStatus: function (text) { show(text && text !== 'Running...' ? text.replace(/\(.*\)/, '') : '', false); },
      monitorRunDependencies: function (left) { if (left === 0) show('', false); }
    };
    window.Module.preRun = [function () { show('', false); }];
    // Milliseconds from the start of the page's load to its first drawn frame.
    window.zelvaroFirstFrame = null;
    var firstFrame = function () {
      window.zelvaroFirstFrame = performance.now();
    };
    window.Module.zelvaroFirstFrameHook = firstFrame;
    armBack();
    canvas.focus();
    var script = document.createElement('script');
    script.src = 'zelvaro.js';
    script.onerror = function () { show('zelvaro: the game could not be loaded', true); };
    document.body.appendChild(script);
  }

  // One tab at a time plays from this origin's data folder: a second one says so instead of
  // overwriting the first one's progress with its own.
  if (navigator.locks && navigator.locks.request) {
    navigator.locks.request('zelvaro-data', {ifAvailable: true}, function (lock) {
      if (!lock) {
        window.zelvaroBlocked = true;
        show('Zelvaro is already open in another tab or window. Close it, then reload this page.', true);
        return null;
      }
      start();
      return new Promise(function () {});  // held while the page lives
    });
  } else {
    start();
  }
})();
