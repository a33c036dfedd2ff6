// Compiled only to build the shared precompiled header; it defines nothing.
