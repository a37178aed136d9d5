#pragma once

#include <string>

#include <sys/types.h>

namespace morva {

// A folder of this user's own: created with mode 700 when missing, tightened to 700 when it
// is ours but open to others. Raises MorvaError when it is a link, no folder, or another
// user's (someone could otherwise read or plant files in it).
void PrepararPastaPrivada(const std::string& path);

// Replaces a file's content all at once: written to a new file beside it (never opened
// through a link) and renamed over it, so a link planted at `path` is replaced, not
// followed, and a crash leaves the old content or the new. Raises MorvaError on failure.
void GravaArquivoSemSeguirLinks(const std::string& path, const std::string& content, mode_t mode);

// The whole content of a small file holding a secret or a setting: `what` names it in messages
// ("a senha do papel MORVA_USER"). Raises MorvaError, saying which file and why but never its
// content, when it is missing, no regular file (a folder, FIFO or device; a FIFO is never
// waited on), readable or writable by others than its owner, or larger than `limite` bytes.
std::string LeArquivoPrivado(const std::string& path, const std::string& what, size_t limite = 64 * 1024);

// Creates an empty file with `mode` where nothing stands yet; does nothing when something is
// there already. Raises MorvaError on a dangling link (it would create the file wherever the
// link points), or when the file cannot be created.
void CriaArquivoPrivado(const std::string& path, mode_t mode);

}  // namespace morva
