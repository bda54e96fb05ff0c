#pragma once
// The one gate every camera track passes before it is shown or exported: fixes a receiver
// invents (parked, indoors, in a car park under a roof) are turned into no-fix slots, so that
// no route is drawn where the car never drove. The slots stay, so the time line is kept.

#include "gps/TrackSample.h"

// How many fixes of `track` the gate turned into no-fix slots. The rules, in order:
// 1. a position of exactly 0/0, non-finite or out of range is never a fix;
// 2. a run of at most two fixes with at least three no-fix rows on each side is a receiver
//    guessing between losses, not a drive (at a track's end it may be the signal going, so
//    it stays);
// 3. a fix the car could not have reached from the fix kept before it, at over 300 km/h, is a
//    jump when one of the three fixes after it is back within reach of the kept fix (the
//    first fix is a jump when the two after it agree without it); a jump the track never
//    comes back from starts a new stretch (the car is there, or the receiver's clock stepped),
//    and two fixes alone never tell which one is wrong;
// 4. a track whose every fix reports a speed, none over 2 km/h, yet whose fixes spread over
//    at least 1 km is a parked receiver wandering: every fix of it goes.
// Limits: rule 3 needs times (in the recording, else a clock); without them it is skipped. A
// real crawl of 1 km at under 2 km/h takes half an hour, longer than any camera's clip. A
// receiver that invents a smooth, slow route with a matching speed passes every rule.
int markPhantomFixes(Track &track);
