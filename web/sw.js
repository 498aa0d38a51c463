// The site's service worker: keeps the site's own files in a cache named by
// the build's version, so the page installs and starts offline (reloads
// included). A new build is a new worker with a new cache; once it has its
// files it takes over and the older caches are deleted.
"use strict";

const Version = "@SITE_VERSION@";
const CachePrefix = "numora-site " + self.registration.scope + " ";
const CacheName = CachePrefix + Version;
const Files = [
    "./", "index.html", "page.js", "page.css", "manifest.webmanifest",
    "icons/icon.svg", "icons/icon-192.png", "icons/icon-512.png", "icons/favicon-32.png",
    "numora.js", "numora.wasm", "numora48.js", "numora48.wasm", "numhelp.js", "numhelp.wasm",
];

self.addEventListener("install", (event) => {
    event.waitUntil((async () => {
        const cache = await caches.open(CacheName);
        // From the server, not from the browser's HTTP cache: a version's
        // files are that build's.
        await cache.addAll(Files.map((file) => new Request(file, { cache: "reload" })));
        await self.skipWaiting();
    })());
});

self.addEventListener("activate", (event) => {
    event.waitUntil((async () => {
        for (const name of await caches.keys()) {
            if (name.startsWith(CachePrefix) && name !== CacheName)
                await caches.delete(name);
        }
        await self.clients.claim();
    })());
});

// The site's files from the cache (index.html?program=numora48 is
// index.html); anything else from the network.
self.addEventListener("fetch", (event) => {
    const request = event.request;
    if (request.method !== "GET" || new URL(request.url).origin !== self.location.origin)
        return;
    event.respondWith((async () => {
        const cache = await caches.open(CacheName);
        const hit = await cache.match(request, { ignoreSearch: true });
        return hit || fetch(request);
    })());
});
