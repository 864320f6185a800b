#!/usr/bin/env python3
"""What a recording of the null sink's monitor holds, against the times of the
events that scripts/test-windows noted on the recording's clock.

    heard.py trial RAW EVENTS   the start cue, a click for every key, the save
                                and close cues; exits 1 when one is missing
    heard.py keys LABEL RAW EVENTS
                                each key's delay to its click, for comparison
    heard.py back RAW EVENTS    after the sound server came back: when the
                                first click is heard, and every key from a
                                second after the first one; exits 1 if not

RAW is mono signed 16-bit little-endian at 48 kHz; EVENTS has lines
"name microseconds". A sound is a run of samples above the noise; a quiet of
20 ms ends it.
"""
import statistics
import struct
import sys

RATE = 48000


def onsets(path):
    raw = open(path, 'rb').read()
    samples = struct.unpack('<%dh' % (len(raw) // 2), raw[: len(raw) // 2 * 2])
    found, quiet, sounding = [], 0, False
    for i, s in enumerate(samples):
        if abs(s) > 300:
            if not sounding:
                found.append(i / RATE)
            sounding, quiet = True, 0
        elif sounding:
            quiet += 1
            if quiet > RATE // 50:
                sounding = False
    return found


def events(path):
    return [(name, int(us) / 1e6) for name, us in (line.split() for line in open(path))]


def key_delays(sounds, keys, ends):
    """Delays in ms of the keys heard, and how many were not."""
    delays, missing = [], 0
    for key, end in zip(keys, ends):
        heard = [t for t in sounds if key <= t < end]
        if heard:
            delays.append((heard[0] - key) * 1000)
        else:
            missing += 1
    return sorted(delays), missing


def main():
    if sys.argv[1] == 'keys':
        label, sounds, noted = sys.argv[2], onsets(sys.argv[3]), events(sys.argv[4])
        times = [at for _, at in noted]
        delays, missing = key_delays(sounds, times[:-1], times[1:])
        if delays:
            print('%s: key -> click median %.1f ms, max %.1f ms (%d of %d keys heard)'
                  % (label, statistics.median(delays), delays[-1], len(delays), len(delays) + missing))
        return 0

    if sys.argv[1] == 'back':
        sounds, noted = onsets(sys.argv[2]), events(sys.argv[3])
        times = [at for _, at in noted]
        keys, end = times[:-1], times[-1]
        later = [k for k in keys if k >= keys[0] + 1]
        _, missing = key_delays(sounds, later, later[1:] + [end])
        first = [t for t in sounds if keys[0] <= t < end]
        if first:
            print('After the restart, the first click is heard %.0f ms after the first key'
                  % ((first[0] - keys[0]) * 1000))
        passed = bool(first) and not missing
        print('%s: %d of %d keys from a second after the first one heard as clicks'
              % ('PASS' if passed else 'FAIL', len(later) - missing, len(later)))
        return 0 if passed else 1

    sounds, noted = onsets(sys.argv[2]), events(sys.argv[3])
    at = {}
    for name, t in noted:
        at.setdefault(name, []).append(t)
    keys = at['key']
    ok = True

    def check(passed, what):
        nonlocal ok
        print(('PASS' if passed else 'FAIL') + ': ' + what)
        ok &= passed

    start = [t for t in sounds if at['launch'][0] <= t < keys[0]]
    check(bool(start), 'the start cue is heard (%d sound(s) before the first key)' % len(start))
    delays, missing = key_delays(sounds, keys, keys[1:] + at['enter'])
    check(not missing, '%d of %d keys heard as clicks' % (len(keys) - missing, len(keys)))
    if delays:
        print('Windows build under Wine: key -> click median %.1f ms, max %.1f ms (%d keys)'
              % (statistics.median(delays), delays[-1], len(delays)))
    check(any(at['save'][0] <= t < at['close'][0] for t in sounds), 'the save cue is heard')
    check(any(at['close'][0] <= t < at['end'][0] + 1 for t in sounds), 'the close cue is heard')
    return 0 if ok else 1


sys.exit(main())
