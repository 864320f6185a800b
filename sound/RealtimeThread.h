#pragma once

// Real-time scheduling for the calling thread, the one that fills a sound
// stream, so that a busy machine does not wake it too late for the next
// period: SCHED_FIFO directly where the process may (RLIMIT_RTPRIO, or the
// privilege), or else granted by rtkit (org.freedesktop.RealtimeKit1 on the
// system bus), as desktops have it. Where neither grants it the thread runs on
// as it was, and nothing is said: false.
bool RaiseThreadToRealtime();

// The rtkit request alone, for the thread with Linux thread id `thread` of
// this process: false where there is no system bus, no rtkit or a refusal.
bool AskRtkitForRealtime(long long thread);
