#include <QFile>
#include <QTest>
#include <cstdlib>
#include <cstring>
#include <thread>
#include <vector>

#include "platform/Memory.h"
#include "support/GlibcAllocator.h"
#include "support/TestMain.h"

using namespace velmo;

namespace {

// The process's own resident memory (not pages of mapped files), in bytes.
long long ownResident() {
    QFile f(QStringLiteral("/proc/self/status"));
    if (!f.open(QIODevice::ReadOnly))
        return -1;
    for (const QByteArray& line : f.readAll().split('\n'))
        if (line.startsWith("RssAnon:"))
            return line.mid(8).trimmed().split(' ').first().toLongLong() * 1024;
    return -1;
}

// Touches a block so that it is neither optimised away nor left untouched.
void* touched(size_t size) {
    auto* block = static_cast<volatile char*>(std::malloc(size));
    for (size_t i = 0; i < size; i += 4096)
        block[i] = 1;
    return const_cast<char*>(block);
}

}  // namespace

class MemoryTest : public QObject {
    Q_OBJECT
private slots:
    // A page loaded by pool threads and dropped by the main thread: once dropped and given
    // back, the process holds no more than before, even after a large block (an image, a
    // file read whole) was freed, which by default raises the allocator's trim threshold so
    // far that a thread's arena keeps its freed pages.
    void memoryWorkersAllocatedGoesBackOnceFreed() {
        if (!VELMO_GLIBC_ALLOCATOR)
            QSKIP("glibc's arenas are not this build's allocator");
        Memory::configure();
        std::free(touched(24 * 1024 * 1024));

        const long long before = ownResident();
        std::vector<void*> blocks;
        blocks.reserve(4 * 3000);
        for (int t = 0; t < 4; ++t) {
            std::vector<void*> made;
            made.reserve(3000);
            std::thread worker([&] {
                for (int i = 0; i < 3000; ++i)
                    made.push_back(touched(3000));
            });
            worker.join();
            blocks.insert(blocks.end(), made.begin(), made.end());
        }
        QVERIFY(ownResident() > before + 30 * 1024 * 1024);
        for (void* block : blocks)
            std::free(block);
        Memory::giveBack();
        QCOMPARE_LT(ownResident(), before + 4 * 1024 * 1024);
    }
};

VELMO_TEST_CLASS(MemoryTest)
#include "MemoryTest.moc"
