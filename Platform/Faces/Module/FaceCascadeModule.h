#pragma once
// OpenCV's Haar-cascade face detection behind a C interface, built as a
// library of its own (libsolfacecascade.so in lib/solcontacts beside the
// program's folder) that the face detector opens when it first looks for a
// face. Linked into the program, OpenCV and what it pulls in (linear
// algebra, threading, neural network and protocol buffer libraries) cost
// every launch tens of milliseconds of loading and start-up code.
// A cascade handle serves one thread at a time.
extern "C" {

// A classifier on the cascade file; null when the file cannot be loaded.
void* solFaceCascadeOpen(const char* path);
void solFaceCascadeClose(void* cascade);
// Looks for faces in a 32-bit picture (blue, green, red, alpha bytes; rows
// `stride` bytes apart), greyed and shrunk first so that its longer side is
// at most `side` pixels. Writes up to `capacity` boxes as x, y, width,
// height in the pixels of the shrunk picture, and that picture's width and
// height to size[0] and size[1]. Returns how many faces it found, or -1 when
// detection failed.
int solFaceCascadeDetect(void* cascade, const unsigned char* bgra, int width, int height, int stride, int side,
                         int* boxes, int capacity, int* size);
}
