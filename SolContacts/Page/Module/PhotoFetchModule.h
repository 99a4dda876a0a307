#pragma once
// The download of a dropped link behind a C interface, built as a library of
// its own (libsolphotofetch.so in lib/solcontacts beside the program's
// folder) that the photo drop opens when the first link is dropped. Linked
// into the program, the network layer and what it pulls in (Kerberos, GSSAPI,
// proxy lookup) cost every launch milliseconds of loading and start-up code
// for something most sessions never do.
//
// A fetch runs in the event loop of the thread that starts it, follows
// redirects only as the caller allows, stops reading past maxBytes and gives
// up after timeoutMs. It reports once, later in that event loop.
extern "C" {

struct SolPhotoFetchCalls
{
    void* context;
    // Asked for each redirect the server sends, from the address the fetch is
    // at to the next one (both encoded, the next resolved against the first);
    // the fetch follows it only when this returns nonzero.
    int (*redirect)(void* context, const char* from, const char* to);
    // The end of the fetch: the body of a 2xx response within the cap, or a
    // null body and a size of -1 when there is none.
    void (*done)(void* context, const char* body, long long size);
};

// Starts fetching the encoded http or https address; null when it cannot start.
void* solPhotoFetchStart(const char* url, long long maxBytes, int timeoutMs, int maxRedirects,
                         SolPhotoFetchCalls calls);
// Ends the fetch whether or not it has reported; after this it never reports.
void solPhotoFetchFree(void* fetch);
}
