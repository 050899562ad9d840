/*
 * Marks a record whose LTG line failed, finds the note behind a counter's -1, and compares records
 * on every field but their notes.
 */
#include "records/records.h"

void tApoint::SetError() {
    direction = "err";
    isDlu = 0;
    ltg1 = -1;
    ltg2 = -1;
    pdcLink = -1;
    counters.fill(-1);
}

const UnreadNote* tApoint::NoteFor(int counter) const {
    for (const UnreadNote& note : unread) {
        // A whole-record note matches any counter; the first matching note in list order is
        // returned.
        if (note.firstCounter == UnreadNote::kWholeRecord ||
            (counter >= note.firstCounter && counter < note.firstCounter + note.count))
            return &note;
    }
    return nullptr;
}

bool tApoint::operator==(const tApoint& other) const {
    return direction == other.direction && isDlu == other.isDlu && ltg1 == other.ltg1 &&
           ltg2 == other.ltg2 && pdcLink == other.pdcLink && counters == other.counters;
}
