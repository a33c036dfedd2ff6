#include "QBCapture/Attachments/AttachmentActions.h"

#include <cstdio>

int main(int argc, char** argv)
{
    // What earlier runs left in the temporary folders, before anything asks
    // for a temporary file.
    qb::capture::AttachmentActions::removeTemporaryFiles();
    std::printf("Tallyworth %s\n", QB_VERSION);
    // And what this run wrote, now that it quits.
    qb::capture::AttachmentActions::removeTemporaryFiles();
    return 0;
}
