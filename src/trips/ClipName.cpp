/*
 * Turns a clip's file name, and where that leaves gaps the two folders above it, into a start
 * time, a camera and a kind. parseClipPath() first runs parseClipName(), which tries the compiled
 * patterns in table order and takes the first whose digits form a real date and time; folder words
 * then fill only what the two FromName flags leave open. The same word tables serve names and
 * folders. The remaining functions turn the enums back into text, compare cameras and rank them.
 * The only shared state is the pattern list, built on first use and constant afterwards.
 */
#include "trips/ClipName.h"

#include <QDate>
#include <QDateTime>
#include <QFileInfo>
#include <QRegularExpression>
#include <QStringList>
#include <QTime>
#include <QVector>

namespace {

// One line per naming scheme. Named groups: Y (four-digit year) or y (two digits, 20yy), M, D,
// h, m, s; cam (a channel letter), word (a camera word), kind (a kind letter or prefix).
// Matched against the name without its suffix, whole and without regard to letter case.
struct Scheme
{
    const char *name;
    // Holds no anchors or case variants; compiledSchemes() adds both. A pattern without M or D
    // would give month or day 0, which startOf() refuses, so its row could never win.
    const char *pattern;
};
// Order counts wherever two patterns could fit one name. As an example, 20240315_142530_EF fits
// stamp_kind_channel: kind E, camera F, start 2024-03-15 14:25:30.
const Scheme kSchemes[] = {
    {"date_time_counter",
     R"((?<Y>\d{4})_(?<M>\d\d)(?<D>\d\d)_(?<h>\d\d)(?<m>\d\d)(?<s>\d\d)_\d{1,6}(?<cam>[FRBI]))"},
    {"stamp14_counter",
     R"((?<Y>\d{4})(?<M>\d\d)(?<D>\d\d)(?<h>\d\d)(?<m>\d\d)(?<s>\d\d)_\d{1,8}(?<cam>[FRABI]))"},
    {"kind_stamp_counter",
     R"((?<kind>NO|EV|PA|MA)(?<Y>\d{4})(?<M>\d\d)(?<D>\d\d)-(?<h>\d\d)(?<m>\d\d)(?<s>\d\d)-\d{1,8}(?<cam>[FRBI]))"},
    {"stamp_kind_channel",
     R"((?<Y>\d{4})(?<M>\d\d)(?<D>\d\d)_(?<h>\d\d)(?<m>\d\d)(?<s>\d\d)_(?<kind>[NEPM])(?<cam>[FRI]))"},
    {"rec_stamp",
     R"(REC_(?<Y>\d{4})_(?<M>\d\d)_(?<D>\d\d)_(?<h>\d\d)_(?<m>\d\d)_(?<s>\d\d)_(?<cam>[FRI]))"},
    {"file_stamp",
     R"(FILE(?<y>\d\d)(?<M>\d\d)(?<D>\d\d)-(?<h>\d\d)(?<m>\d\d)(?<s>\d\d)(?<cam>[FRI]))"},
    {"stamp_counter_quality",
     R"((?<y>\d\d)(?<M>\d\d)(?<D>\d\d)_(?<h>\d\d)(?<m>\d\d)(?<s>\d\d)_\d{1,6}_(?<cam>[FRI])[HLS]?)"},
    {"stamp_camera_word",
     R"((?<Y>\d{4})-(?<M>\d\d)-(?<D>\d\d)_(?<h>\d\d)-(?<m>\d\d)-(?<s>\d\d)-(?<word>[a-z][a-z0-9_]{0,31}))"},
};

// No scheme writes names this long; a longer one is not worth a pattern's time.
constexpr int kMaxNameLength = 255;

struct CompiledScheme
{
    const char *name;
    QRegularExpression expression;
};

const QVector<CompiledScheme> &compiledSchemes()
{
    // A local static is initialised once, even when several threads arrive together, so the
    // patterns are not compiled again for each name.
    static const QVector<CompiledScheme> compiled = [] {
        QVector<CompiledScheme> list;
        // The group keeps both anchors outside any alternatives a pattern holds, and \z, unlike $,
        // does not match before a final newline.
        for (const Scheme &scheme : kSchemes)
            list.append(
                {scheme.name, QRegularExpression(QString("\\A(?:%1)\\z").arg(scheme.pattern),
                                                 QRegularExpression::CaseInsensitiveOption)});
        return list;
    }();
    return compiled;
}

// A and B are second letters for front and rear. An unknown letter returns false and leaves camera
// as it was, so the default stands.
bool cameraFromLetter(QChar letter, Camera &camera)
{
    switch (letter.toUpper().toLatin1()) {
    case 'F':
    case 'A':
        camera = Camera::Front;
        return true;
    case 'R':
    case 'B':
        camera = Camera::Rear;
        return true;
    case 'I':
        camera = Camera::Interior;
        return true;
    default:
        return false;
    }
}

// The exact pillar words are tested before the left and right prefixes, or left_pillar would end
// as Camera::Left, where left_repeater does land. On false, camera is untouched.
bool cameraFromWord(const QString &word, Camera &camera)
{
    const QString w = word.toLower();
    if (w == "front" || w == "forward")
        camera = Camera::Front;
    else if (w == "back" || w == "rear" || w == "behind")
        camera = Camera::Rear;
    else if (w == "left_pillar")
        camera = Camera::LeftPillar;
    else if (w == "right_pillar")
        camera = Camera::RightPillar;
    else if (w.startsWith("left"))
        camera = Camera::Left;
    else if (w.startsWith("right"))
        camera = Camera::Right;
    else if (w == "interior" || w == "cabin" || w == "inside" || w == "inner")
        camera = Camera::Interior;
    else
        return false;
    return true;
}

// Takes the short marks of the patterns as well as whole folder names, so EV in a name and a
// folder called Event give the same kind. On false, kind is untouched.
bool kindFromText(const QString &text, ClipKind &kind)
{
    const QString k = text.toLower();
    if (k == "n" || k == "no" || k == "normal")
        kind = ClipKind::Normal;
    else if (k == "e" || k == "ev" || k == "event" || k == "emer" || k == "emergency")
        kind = ClipKind::Event;
    else if (k == "p" || k == "pa" || k == "park" || k == "parking")
        kind = ClipKind::Parking;
    else if (k == "m" || k == "ma" || k == "manual" || k == "savedclips")
        kind = ClipKind::Manual; // a Tesla's saved clips: the driver asked for them
    else if (k == "sentryclips")
        kind = ClipKind::Parking; // a Tesla's Sentry mode: watching while parked
    else if (k == "recentclips")
        kind = ClipKind::Normal;
    else
        return false;
    return true;
}

int number(const QRegularExpressionMatch &match, const char *group)
{
    return match.captured(QString::fromLatin1(group)).toInt();
}

WallMs startOf(const QRegularExpressionMatch &match)
{
    const QString fourDigits = match.captured(QStringLiteral("Y"));
    // A two-digit year counts from 2000: 24 becomes 2024 and 99 becomes 2099.
    const int year = fourDigits.isEmpty() ? 2000 + number(match, "y") : fourDigits.toInt();
    const QDate date(year, number(match, "M"), number(match, "D"));
    const QTime time(number(match, "h"), number(match, "m"), number(match, "s"));
    if (!date.isValid() || !time.isValid())
        return kNoStart;
    // Qt::UTC keeps the digits as written: 2024-03-15 14:25:30 gives 1710512730000 on any
    // computer. Local time would shift them by the computer's zone, and they would no longer
    // compare with parseCreationTime(), which uses UTC too.
    return QDateTime(date, time, Qt::UTC).toMSecsSinceEpoch();
}

} // namespace

ClipName parseClipName(const QString &fileName)
{
    ClipName name;
    // Only the last suffix is cut, so a.b.mp4 is matched as a.b, while .mp4 leaves nothing and
    // returns the defaults.
    const QString base = QFileInfo(fileName).completeBaseName();
    if (base.isEmpty() || base.size() > kMaxNameLength)
        return name;
    for (const CompiledScheme &scheme : compiledSchemes()) {
        const QRegularExpressionMatch match = scheme.expression.match(base);
        if (!match.hasMatch())
            continue;
        const WallMs start = startOf(match);
        // Digits that are no date (month 13, 25 o'clock) are not this scheme's name.
        if (start == kNoStart)
            continue;
        // Nothing is filled in before the date has passed, so a refused row leaves no trace for
        // the next one.
        name.scheme = QString::fromLatin1(scheme.name);
        name.start = start;
        const QString letter = match.captured(QStringLiteral("cam"));
        const QString word = match.captured(QStringLiteral("word"));
        if (!letter.isEmpty())
            name.cameraFromName = cameraFromLetter(letter.at(0), name.camera);
        else if (!word.isEmpty()) {
            // A camera word no table knows is kept as its own camera, not taken for the front.
            name.cameraFromName = true;
            if (!cameraFromWord(word, name.camera)) {
                name.camera = Camera::Other;
                name.cameraWord = word.toLower();
            }
        }
        // Rows without a kind group leave kindFromName false, which lets parseClipPath() ask the
        // folders.
        const QString kind = match.captured(QStringLiteral("kind"));
        if (!kind.isEmpty())
            name.kindFromName = kindFromText(kind, name.kind);
        return name;
    }
    return name;
}

ClipName parseClipPath(const QString &path)
{
    ClipName name = parseClipName(path);
    // From the text alone: the folders need not exist, and no link is followed.
    const QStringList folders = QFileInfo(path).path().split(QLatin1Char('/'), Qt::SkipEmptyParts);
    // The nearest folder goes first: for /card/Event/Front/clip.mp4, level 1 sets the front camera
    // and level 2 the event kind. Once a flag is set, the farther folder cannot override it.
    for (int level = 1; level <= 2 && level <= folders.size(); ++level) {
        const QString &folderName = folders.at(folders.size() - level);
        // An unknown folder word is passed over, not made Camera::Other as in a file name, since a
        // folder's name need not concern a camera.
        if (!name.cameraFromName && cameraFromWord(folderName, name.camera))
            name.cameraFromName = true;
        if (!name.kindFromName && kindFromText(folderName, name.kind))
            name.kindFromName = true;
    }
    return name;
}

const char *cameraName(Camera camera)
{
    switch (camera) {
    case Camera::Front:
        return "front";
    case Camera::Rear:
        return "rear";
    case Camera::Interior:
        return "interior";
    case Camera::Left:
        return "left";
    case Camera::Right:
        return "right";
    case Camera::LeftPillar:
        return "left_pillar";
    case Camera::RightPillar:
        return "right_pillar";
    case Camera::Other:
        return "other";
    }
    // Reached only by a value outside the enum. The switch has no default, so a compiler can warn
    // when a new Camera lacks its case.
    return "front";
}

QString cameraLabel(const ClipName &name)
{
    return name.camera == Camera::Other && !name.cameraWord.isEmpty()
               ? name.cameraWord
               : QString::fromLatin1(cameraName(name.camera));
}

// Words are already in lower case from parseClipName(), so a plain comparison is enough.
bool sameCamera(const ClipName &a, const ClipName &b)
{
    return a.camera == b.camera && (a.camera != Camera::Other || a.cameraWord == b.cameraWord);
}

const char *clipKindName(ClipKind kind)
{
    switch (kind) {
    case ClipKind::Normal:
        return "normal";
    case ClipKind::Event:
        return "event";
    case ClipKind::Parking:
        return "parking";
    case ClipKind::Manual:
        return "manual";
    }
    return "normal";
}

// The rank is the place in the enum's declaration, so moving or inserting a Camera value changes
// the listing order.
int cameraOrder(Camera camera)
{
    return static_cast<int>(camera);
}
