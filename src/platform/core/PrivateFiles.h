#pragma once

#include <string>

#include <sys/types.h>

namespace morva {

// The system group of a plant's operators (the package creates it): station-wide files that
// they read are root:morva, mode 640.
inline constexpr const char* kGrupoMorva = "morva";

// A folder of this user's own: created with mode 700 when missing, tightened to 700 when it
// is ours but open to others. Raises MorvaError when it is a link, no folder, or another
// user's (someone could otherwise read or plant files in it).
void PrepararPastaPrivada(const std::string& path);

// Replaces a file's content all at once: written to a new file beside it (never opened
// through a link) and renamed over it, so a link planted at `path` is replaced, not
// followed, and a crash leaves the old content or the new. Raises MorvaError on failure.
void GravaArquivoSemSeguirLinks(const std::string& path, const std::string& content, mode_t mode);

// The whole content of a small file holding a secret or a setting: `what` names it in messages
// ("a senha do papel MORVA_USER"). Accepted when it is this user's or root's and no one else may
// read it, or root's, group morva, mode 640 (the station's operators read it; only root writes).
// Raises MorvaError, saying which file and why but never its content, when it is missing, a
// link, no regular file (a folder, FIFO or device; a FIFO is never waited on), another user's,
// writable by anyone but its owner, readable by others, larger than `limite` bytes, or this
// user may not read it (then saying what to ask the administrator).
std::string LeArquivoPrivado(const std::string& path, const std::string& what, size_t limite = 64 * 1024);

// The one line an operator reads when this account may not use a station-wide file (`verbo`
// "ler", "abrir"): what to ask the administrator (the group morva, the file root:morva with
// `modo`).
std::string PecaAoAdministrador(const std::string& path, const std::string& what, const std::string& verbo,
                                const std::string& modo);

// Creates an empty file with `mode` where nothing stands yet; does nothing when something is
// there already. Raises MorvaError on a dangling link (it would create the file wherever the
// link points), or when the file cannot be created.
void CriaArquivoPrivado(const std::string& path, mode_t mode);

}  // namespace morva
