#pragma once

#include "recording/mp3_encoding.h"
#include "recording/recording_info.h"

#include <QCoroTask>
#include <QList>
#include <QString>

/// Finishes what the recordings that a crash or a kill cut off left in the recordings folder
/// `root`, as its RecordingJournal names them, and removes what cannot be finished:
/// - a direct recording's ".part" file whose audio decodes becomes the recording, with a side
///   file whose reason is "interrupted"; one that does not decode is deleted;
/// - an HLS recording's cache folder is encoded into its MP3 like a finished one, with the
///   reason "interrupted"; the folder goes when the encoding ended with 0, or when it made no
///   MP3 at all;
/// - a recording that was already under its final name gets the side file it lacks.
/// Every recording it finishes ends with its last whole frame. The folder's contents are outside
/// input: a ".part" file or audio file that is a link, a FIFO or a second name of another file
/// is left untouched, and so is a cache folder whose playlist names anything but the archive's
/// own files in it; FFmpeg may open only local files and AES-128 decryption.
/// `runFfmpeg` runs FFmpeg (the recorder's encoder starter): it checks that audio decodes and
/// encodes the caches. A recording it cannot run for, or cannot finish (a full disk refuses its
/// side file), stays in the journal for the next start; no temporary file of its stays behind.
/// The journal entry whose path is `runningPath` (the recording running now) is left alone, and
/// so are files that no entry names, such as those a failed recording keeps on purpose. Returns
/// the recordings it finished; fails never.
QCoro::Task<QList<RecordingInfo>>
recoverInterruptedRecordings(QString root, Mp3EncoderStarter runFfmpeg, QString runningPath = {});
