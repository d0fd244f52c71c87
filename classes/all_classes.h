#pragma once
// The program-wide list of serialisable classes: every subsystem's own
// registration list, called once before any document is read. Safe to call
// any number of times, from any thread.
void RegisterAllClasses();
