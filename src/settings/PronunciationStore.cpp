#include "settings/PronunciationStore.h"

#include "common/AppPaths.h"
#include "core/AppSettings.h"
#include "core/VoiceTable.h"
#include "log/Log.h"
#include "settings/CleanCacheFiles.h"
#include "speech/reading/MandarinReader.h"

PronunciationList PronunciationStore::load()
{
    PronunciationList list;
    if (!list.load(PronunciationList::defaultPath()))
        WLOG(LogWarning, "pronunciation list %s unreadable", qPrintable(PronunciationList::defaultPath()));
    return list;
}

bool PronunciationStore::save(const PronunciationList &list, QString *error)
{
    AppPaths::ensureDataDir();
    if (!list.save(PronunciationList::defaultPath(), error)) {
        WLOG(LogError, "pronunciation list %s not saved: %s", qPrintable(PronunciationList::defaultPath()),
             error ? qPrintable(*error) : "");
        return false;
    }
    MandarinReader::reloadSharedPronunciations();
    const QString voice = AppSettings::instance().yusheng();
    if (VoiceTable::isLocal(VoiceTable::SpeakerTransform(voice))) {
        const int count = CleanCacheFiles();
        WLOG(LogInfo,
             "pronunciation list saved (%lld words); %d cached recordings of the local voice removed",
             qlonglong(list.entries().size()), count);
    } else {
        WLOG(LogInfo, "pronunciation list saved (%lld words)", qlonglong(list.entries().size()));
    }
    return true;
}
