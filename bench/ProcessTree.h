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

#include <sys/types.h>
#include <unistd.h>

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

// Memory of a process tree at one moment. Pss shares each page among the processes that map
// it, so the sum is what the tree holds; Rss counts a shared library once per process.
struct TreeMemory
{
    long pssKb = 0;
    long rssKb = 0;
    long rootRssKb = 0;
    long rootPeakKb = 0; // the root's high-water mark so far
    int processes = 0;
};

inline TreeMemory treeMemory(pid_t root)
{
    TreeMemory m;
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
        peak.pssKb = std::max(peak.pssKb, m.pssKb);
        peak.rssKb = std::max(peak.rssKb, m.rssKb);
        peak.rootRssKb = std::max(peak.rootRssKb, m.rootRssKb);
        peak.rootPeakKb = std::max(peak.rootPeakKb, m.rootPeakKb);
        peak.processes = std::max(peak.processes, m.processes);
    }
};

} // namespace bench
