#pragma once
// What a process and everything it started cost, read from /proc as a process-tree sampler
// (top's tree view, a cgroup's accounting) sees it: the web engine's renderer and GPU processes
// count with the player that started them.

#include <QDir>
#include <QFile>
#include <QHash>
#include <QString>
#include <QStringList>
#include <QVector>

#include <algorithm>
#include <cstdint>
#include <unordered_set>

#include <fcntl.h>

#include <sys/types.h>
#include <unistd.h>
#include <vector>

namespace bench {

struct ProcessStat
{
    pid_t pid = 0;
    pid_t parent = 0;
    double cpu = 0; // own user + system seconds, children not included
};

inline bool readStat(pid_t pid, ProcessStat &out)
{
    QFile file(QString("/proc/%1/stat").arg(pid));
    if (!file.open(QIODevice::ReadOnly))
        return false;
    const QByteArray line = file.readAll();
    // The name in parentheses may hold spaces and parentheses itself.
    const int close = line.lastIndexOf(')');
    if (close < 0)
        return false;
    const QList<QByteArray> fields = line.mid(close + 2).split(' ');
    if (fields.size() < 13)
        return false;
    static const double tick = double(sysconf(_SC_CLK_TCK));
    out.pid = pid;
    out.parent = pid_t(fields[1].toInt());
    out.cpu = (fields[11].toDouble() + fields[12].toDouble()) / tick;
    return true;
}

// `root` and every living process below it.
inline QVector<ProcessStat> processTree(pid_t root)
{
    QHash<pid_t, ProcessStat> all;
    for (const QString &name : QDir("/proc").entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
        bool number = false;
        const pid_t pid = pid_t(name.toInt(&number));
        ProcessStat s;
        if (number && readStat(pid, s))
            all.insert(pid, s);
    }
    QVector<ProcessStat> tree;
    if (!all.contains(root))
        return tree;
    tree << all.value(root);
    for (int i = 0; i < tree.size(); ++i)
        for (const ProcessStat &s : all)
            if (s.parent == tree[i].pid && s.pid != root)
                tree << s;
    return tree;
}

// CPU seconds of `root` and its living descendants, each its own time. Taken before and after
// a run whose processes live throughout, the difference is what the run cost.
inline double treeCpuSeconds(pid_t root)
{
    double sum = 0;
    for (const ProcessStat &s : processTree(root))
        sum += s.cpu;
    return sum;
}

// A "Name:   1234 kB" line of a /proc file, in kB; 0 when absent.
inline long procKb(pid_t pid, const char *file, const char *key)
{
    QFile f(QString("/proc/%1/%2").arg(pid).arg(file));
    if (!f.open(QIODevice::ReadOnly))
        return 0;
    const QByteArray prefix = QByteArray(key) + ':';
    for (const QByteArray &line : f.readAll().split('\n'))
        if (line.startsWith(prefix))
            return line.mid(prefix.size()).trimmed().split(' ').value(0).toLong();
    return 0;
}

// The physical pages resident in any process of `root`'s tree, each counted once, in kB: what
// the tree holds, whatever other programs map the same libraries. Read from the page maps,
// which give page frame numbers to root only; -1 when they cannot be read.
inline long distinctKb(pid_t root)
{
    std::unordered_set<uint64_t> frames;
    for (const ProcessStat &s : processTree(root)) {
        QFile smaps(QString("/proc/%1/smaps").arg(s.pid));
        if (!smaps.open(QIODevice::ReadOnly))
            continue;
        const int map = ::open(qPrintable(QString("/proc/%1/pagemap").arg(s.pid)), O_RDONLY);
        if (map < 0)
            return -1;
        quint64 from = 0, to = 0;
        std::vector<uint64_t> entries;
        // Read whole: a /proc file has no size, so atEnd() holds from the start.
        for (const QByteArray &line : smaps.readAll().split('\n')) {
            const int dash = line.indexOf('-'), space = line.indexOf(' ');
            if (dash > 0 && space > dash && !line.startsWith("Rss") && line.at(0) != ' ' &&
                !line.contains(": ")) {
                from = line.left(dash).toULongLong(nullptr, 16);
                to = line.mid(dash + 1, space - dash - 1).toULongLong(nullptr, 16);
            } else if (line.startsWith("Rss:") && line.mid(4).trimmed().split(' ')[0] != "0" &&
                       to > from) {
                entries.resize((to - from) / 4096);
                const ssize_t got =
                    pread(map, entries.data(), entries.size() * 8, off_t(from / 4096 * 8));
                for (ssize_t i = 0; i < got / 8; ++i)
                    if (entries[size_t(i)] >> 63) // present
                        frames.insert(entries[size_t(i)] & ((uint64_t(1) << 55) - 1));
            }
        }
        ::close(map);
    }
    if (frames.size() == 1 && *frames.begin() == 0)
        return -1; // frame numbers hidden
    return long(frames.size() * 4);
}

// Memory of a process tree at one moment. Pss shares each page among the processes that map
// it (here too among other programs mapping the same libraries, so the sum moves with what
// else runs); Rss counts a shared library once per process; distinct pages count each page
// once.
struct TreeMemory
{
    long distinctKb = -1;
    long pssKb = 0;
    long rssKb = 0;
    long rootRssKb = 0;
    long rootPeakKb = 0; // the root's high-water mark so far
    int processes = 0;
};

inline TreeMemory treeMemory(pid_t root, bool distinct = false)
{
    TreeMemory m;
    if (distinct)
        m.distinctKb = distinctKb(root);
    for (const ProcessStat &s : processTree(root)) {
        m.pssKb += procKb(s.pid, "smaps_rollup", "Pss");
        const long rss = procKb(s.pid, "status", "VmRSS");
        m.rssKb += rss;
        if (s.pid == root) {
            m.rootRssKb = rss;
            m.rootPeakKb = procKb(s.pid, "status", "VmHWM");
        }
        ++m.processes;
    }
    return m;
}

// The largest of each figure over a run.
struct PeakMemory
{
    TreeMemory peak;
    void add(const TreeMemory &m)
    {
        peak.distinctKb = std::max(peak.distinctKb, m.distinctKb);
        peak.pssKb = std::max(peak.pssKb, m.pssKb);
        peak.rssKb = std::max(peak.rssKb, m.rssKb);
        peak.rootRssKb = std::max(peak.rootRssKb, m.rootRssKb);
        peak.rootPeakKb = std::max(peak.rootPeakKb, m.rootPeakKb);
        peak.processes = std::max(peak.processes, m.processes);
    }
};

} // namespace bench
