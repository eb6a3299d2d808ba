#include "app/AppPages.h"
#include "backup/IPhoneBackupReader.h"
#include "chatspdf/ConversationPDF.h"
#include "platform/Background.h"
#include "platform/BulkMemory.h"
#include "platform/CameraDevices.h"
#include "platform/Paths.h"
#include "shell/FerrolinApp.h"
#include "shell/RootView.h"
#include "shell/ShellLog.h"

int main(int argc, char** argv) {
    // Settings of the whole process, before any work: the worker threads' heaps give their free
    // tops back to the system after heavy jobs. The benchmarks make the same settings.
    if (!BulkMemory::giveBackHeapTopsEarly())
        qCWarning(lcShell) << "The heaps keep their free tops: the allocator refused its thresholds";
    FerrolinApp app(argc, argv);
    // What the program keeps is private, also in a folder an earlier version made open. Without
    // that the program still runs: every private file it writes is closed to others by itself.
    if (!Paths::makeAppFolderPrivate())
        qCWarning(lcShell) << "Going on with the program's folder as it is";
    // Scratch files an earlier run left behind (decrypted backup files among them) and the working
    // files of the conversation PDFs it did not finish go, unless another copy of the program still
    // runs; so does the folder earlier versions kept scratch files in. That waits for the first
    // frame, which it would hold back by as long as the leftovers take to remove: nothing this run
    // does before that frame writes into those folders (the first pages show no backup, PDF or
    // other work of their own), and until then another copy that starts sees none of this run's.
    FerrolinApp::afterFirstFrame([] {
        if (Paths::claimScratchFolders()) {
            IPhoneBackupReader::removeLeftoverScratch();
            ConversationPDF::removeLeftovers();
        }
    });
    RootView::setPageBuilder(AppPages::build);
    FerrolinApp::openWindow();
    const int status = app.exec();
    // Work stopped at quitting ends at its next safe point; the program ends after it. Downloads
    // from a camera are cut short, so that none leaves half a file in the user's folder.
    CameraDevices::drain();
    Background::pool().waitForDone();
    return status == 0 ? 0 : 1;
}
