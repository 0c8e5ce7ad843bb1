// The offline copy of the game: every file of one build in one cache, named after the build, so
// the game starts and plays with no network after the first visit. A new build (any file
// changed gives this script another name for its cache) is fetched whole in the background and,
// once complete, replaces the old one: the next visit runs it. Only this origin's files are
// handled; anything else goes to the network untouched (the game asks for nothing else).
// scripts/web-site fills in the build and the file list.
'use strict';
const BUILD = '@BUILD@';
const FILES = @FILES@;
const CACHE = 'zelvaro-' + BUILD;

self.addEventListener('install', (event) => {
  // All or nothing: a cache missing one file of the build is never used.
  event.waitUntil(caches.open(CACHE)
    .then((cache) => cache.addAll(FILES.map((f) => new Request(f, {cache: 'no-cache'}))))
    .then(() => self.skipWaiting()));
});

self.addEventListener('activate', (event) => {
  event.waitUntil(caches.keys()
    .then((names) => Promise.all(names.filter((n) => n.startsWith('zelvaro-') && n !== CACHE)
      .map((n) => caches.delete(n))))
    .then(() => self.clients.claim()));
});

self.addEventListener('fetch', (event) => {
  const request = event.request;
  const url = new URL(request.url);
  if (request.method !== 'GET' || url.origin !== self.location.origin) return;
  // The page with its URL options is the same page.
  const key = request.mode === 'navigate' ? new URL('./', self.location).href : url.origin + url.pathname;
  event.respondWith(caches.open(CACHE)
    .then((cache) => cache.match(key))
    .then((hit) => hit || fetch(request)));
});
