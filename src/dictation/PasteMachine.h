#pragma once

#include "platform/FrontWindow.h"
#include "platform/PasteSelections.h"

#include <QList>
#include <QString>
#include <QStringList>

#include <variant>

// What a paste could not keep of what a selection held before it.
struct SelectionLoss
{
    enum class Why {
        ownerSilent,   // its owner did not answer at all
        ownerStalled,  // its owner stopped sending the formats (or went away) part-way
        tooLarge,      // the formats would have passed the size cap
        notPutBack,    // it was saved, but the selection could not be taken back
        serverHeld,    // another client held the X server past the bound, so it could not be read or put back
        keptChanging,  // it changed hands again and again while it was saved
    };
    Selection which = Selection::clipboard;
    Why why = Why::ownerStalled;
    QStringList formats;  // the formats lost; empty: all of it
    bool afterChange = false;  // what was lost is a copy made while the save of an older one ran
    bool operator==(const SelectionLoss &) const = default;
};

// A paste by synthetic keys moves through these phases, each in a unit of its own (PasteSave.cpp, PasteTake.cpp,
// PasteKeys.cpp, PasteRead.cpp, PastePutBack.cpp), driven by the events below. What each phase does with each
// event (TextInserter::handle() sends it to the phase's handler):
//
//   event \ phase  | save                 | take                  | keys                  | read                 | put-back
//   Saved          | all in: take         | -                     | -                     | -                    | -
//   Taken          | -                    | next one; all: keys   | -                     | -                    | -
//   OwnerChanged   | (the save follows    | save the new copy,    | save the new copy,    | -                    | the copy
//                  | it and starts over)  | take again            | take again            |                      | is kept
//   ServerHeld     | not typed, told      | not typed, told       | -                     | deadline starts over | loss told
//   Contention     | -                    | not typed, told       | not typed, told       | -                    | -
//   Read           | -                    | -                     | -                     | by the window in     | given the
//                  |                      |                       |                       | front: typed         | text
//   FocusChanged   | -                    | -                     | paste there           | (a read by the new   | -
//                  |                      |                       |                       | front counts)        |
//   DeadlinePassed | -                    | -                     | -                     | left or not typed,   | -
//                  |                      |                       |                       | told                 |
//   Quit           | the clipboard goes back as it was, nothing typed, the words stay in their recording      | -
//
// A change of hands counts as Contention once it happened more than PasteSelections::kMaxOwnerChanges times over
// TextInserter::kContentionMs. Every way out ends in one InsertionEnd: the dictation is typed once, or told once.
namespace parlivo::paste {

enum class Phase { save, take, keys, read, putBack };

// A save of `which` came back.
struct Saved
{
    Selection which;
    SavedSelection saved;
};
// The text went on `which` (or did not: `take`).
struct Taken
{
    Selection which;
    PasteSelections::Take take;
};
// Another program took the selections `which` after they were saved or after the text went on it, before the keys.
struct OwnerChanged
{
    QList<Selection> which;
};
// Another client held the X server past the bound while `which` was saved, taken or put back.
struct ServerHeld
{
    Selection which;
};
// The selections kept changing hands (other programs taking them back at once) for longer than the paste waits.
struct Contention
{
    Selection which;
};
// A client read the text on `which`.
struct Read
{
    Selection which;
    SelectionReader reader;
    qint64 atMs = 0;
};
// Another window came in front since the dictation began.
struct FocusChanged
{
    FrontWindowInfo front;
};
// The application in front did not read the text within the read deadline.
struct DeadlinePassed
{
};
// The app quits.
struct Quit
{
};

using Event = std::variant<Saved, Taken, OwnerChanged, ServerHeld, Contention, Read, FocusChanged, DeadlinePassed, Quit>;

QString phaseName(Phase phase);

// Whether `a` and `b` are the same application's windows, as far as either is known.
bool sameApplication(const FrontWindowInfo &a, const FrontWindowInfo &b);

}  // namespace parlivo::paste

// How a dictation ended, for the one thing the user is told of it (nothing when it was typed and nothing was lost).
struct InsertionEnd
{
    enum class Result {
        typed,     // it went in (through the accessibility bus, or the application read the paste)
        left,      // the application did not read the paste in time; it still may
        notTyped,  // it could not be typed
    };
    enum class Why {
        none,
        fieldSilent,   // the field did not answer after the write: it may hold the text
        noKeys,        // keys can't be sent to other applications
        keysFailed,    // the keys could not be sent
        notTaken,      // the clipboard could not be taken
        serverHeld,    // another program held the X server past the bound
        keptChanging,  // the clipboard kept changing hands
        unread,        // the application in front did not read the paste
    };
    Result result = Result::typed;
    Why why = Why::none;
    bool onClipboard = false;  // the text is on the clipboard for a paste by hand
    bool focusMoved = false;   // another window came in front during the paste: the text went there
    QList<SelectionLoss> losses;  // what the selections held before the paste and could not be kept
    bool operator==(const InsertionEnd &) const = default;
};
