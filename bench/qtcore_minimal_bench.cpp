// The floor of any program built on Qt Core, timed as a whole process: it loads Qt Core and its
// libraries, makes one string and exits. space_scan_bench times it beside `du -sb` on a small
// tree, where loading Qt Core alone takes about as long as du's whole run.

#include <QString>

#include <cstdio>

int main(int argc, char** argv) {
    const QString last = QString::fromLocal8Bit(argv[argc - 1]);
    std::printf("%lld\n", static_cast<long long>(last.size()));
    return 0;
}
