#!/usr/bin/python3
"""disco-volatil: a disk that loses power, for the power-cut tests.

A FUSE filesystem held in memory (python3-fusepy): what is written to a file stays volatile
until the file is synced (fsync or fdatasync). The power cut: a file CONTROL made beside (never
inside) the mount; every file goes back to what its last sync made durable, CONTROL is removed
and "CORTE <n>" is printed. Names (creating,
removing, renaming files and folders) are durable at once: the databases under test sync
their folders anyway, and a disk that lost a name would test the filesystem, not them.

usage: disco-volatil.py MOUNTPOINT CONTROL   (prints "PRONTO" once mounted; unmount with fusermount -u)
"""
import errno
import os
import stat
import sys
import threading
import time

import fusepy


class No:
    def __init__(self, modo, uid, gid):
        agora = time.time()
        self.modo = modo
        self.uid, self.gid = uid, gid
        self.filhos = {} if stat.S_ISDIR(modo) else None
        self.dados = bytearray()      # what a reader sees
        self.duravel = bytes()        # what survives a cut
        self.alvo = None              # symlink target
        self.tempos = [agora, agora, agora]
        self.nlink = 2 if stat.S_ISDIR(modo) else 1


class Disco(fusepy.Operations):
    def __init__(self):
        self.trava = threading.RLock()
        self.raiz = No(stat.S_IFDIR | 0o755, os.getuid(), os.getgid())
        self.cortes = 0

    # -- helpers
    def _no(self, caminho):
        no = self.raiz
        for parte in [p for p in caminho.split('/') if p]:
            if no.filhos is None or parte not in no.filhos:
                raise fusepy.FuseOSError(errno.ENOENT)
            no = no.filhos[parte]
        return no

    def _pai(self, caminho):
        pai, nome = os.path.split(caminho.rstrip('/'))
        no = self._no(pai or '/')
        if no.filhos is None:
            raise fusepy.FuseOSError(errno.ENOTDIR)
        return no, nome

    def corta(self):
        with self.trava:
            pilha = [self.raiz]
            while pilha:
                no = pilha.pop()
                if no.filhos is not None:
                    pilha.extend(no.filhos.values())
                else:
                    no.dados = bytearray(no.duravel)
            self.cortes += 1
        print('CORTE %d' % self.cortes, flush=True)

    # -- metadata
    def getattr(self, caminho, fh=None):
        with self.trava:
            no = self._no(caminho)
            return dict(st_mode=no.modo, st_nlink=no.nlink, st_uid=no.uid, st_gid=no.gid,
                        st_size=len(no.dados) if no.alvo is None else len(no.alvo),
                        st_atime=no.tempos[0], st_mtime=no.tempos[1], st_ctime=no.tempos[2],
                        st_blocks=(len(no.dados) + 511) // 512, st_blksize=4096)

    def readdir(self, caminho, fh):
        with self.trava:
            return ['.', '..'] + list(self._no(caminho).filhos.keys())

    def chmod(self, caminho, modo):
        with self.trava:
            no = self._no(caminho)
            no.modo = (no.modo & ~0o7777) | (modo & 0o7777)
        return 0

    def chown(self, caminho, uid, gid):
        with self.trava:
            no = self._no(caminho)
            if uid != -1 and uid != 0xFFFFFFFF:
                no.uid = uid
            if gid != -1 and gid != 0xFFFFFFFF:
                no.gid = gid
        return 0

    def utimens(self, caminho, tempos=None):
        with self.trava:
            no = self._no(caminho)
            agora = time.time()
            no.tempos[0], no.tempos[1] = tempos if tempos else (agora, agora)
        return 0

    def access(self, caminho, modo):
        with self.trava:
            self._no(caminho)
        return 0

    def statfs(self, caminho):
        return dict(f_bsize=4096, f_frsize=4096, f_blocks=1 << 20, f_bfree=1 << 19, f_bavail=1 << 19,
                    f_files=1 << 16, f_ffree=1 << 15, f_namemax=255)

    # -- names (durable at once)
    def _novo(self, caminho, modo):
        pai, nome = self._pai(caminho)
        if nome in pai.filhos:
            raise fusepy.FuseOSError(errno.EEXIST)
        uid, gid, _ = fusepy.fuse_get_context()
        no = No(modo, uid, gid)
        pai.filhos[nome] = no
        return no

    def create(self, caminho, modo, fi=None):
        with self.trava:
            self._novo(caminho, stat.S_IFREG | (modo & 0o7777))
        return 0

    def mknod(self, caminho, modo, dev):
        with self.trava:
            self._novo(caminho, modo)
        return 0

    def mkdir(self, caminho, modo):
        with self.trava:
            self._novo(caminho, stat.S_IFDIR | (modo & 0o7777))
        return 0

    def symlink(self, alvo, origem):
        with self.trava:
            no = self._novo(alvo, stat.S_IFLNK | 0o777)
            no.alvo = origem
        return 0

    def readlink(self, caminho):
        with self.trava:
            return self._no(caminho).alvo

    def unlink(self, caminho):
        with self.trava:
            pai, nome = self._pai(caminho)
            if nome not in pai.filhos:
                raise fusepy.FuseOSError(errno.ENOENT)
            del pai.filhos[nome]
        return 0

    def rmdir(self, caminho):
        with self.trava:
            pai, nome = self._pai(caminho)
            no = pai.filhos.get(nome)
            if no is None:
                raise fusepy.FuseOSError(errno.ENOENT)
            if no.filhos:
                raise fusepy.FuseOSError(errno.ENOTEMPTY)
            del pai.filhos[nome]
        return 0

    def rename(self, velho, novo):
        with self.trava:
            pv, nv = self._pai(velho)
            pn, nn = self._pai(novo)
            if nv not in pv.filhos:
                raise fusepy.FuseOSError(errno.ENOENT)
            pn.filhos[nn] = pv.filhos.pop(nv)
        return 0

    def link(self, alvo, origem):
        with self.trava:
            no = self._no(origem)
            pai, nome = self._pai(alvo)
            pai.filhos[nome] = no
            no.nlink += 1
        return 0

    # -- data (volatile until synced)
    def open(self, caminho, flags):
        with self.trava:
            self._no(caminho)
        return 0

    def read(self, caminho, tamanho, posicao, fh):
        with self.trava:
            return bytes(self._no(caminho).dados[posicao:posicao + tamanho])

    def write(self, caminho, dados, posicao, fh):
        with self.trava:
            no = self._no(caminho)
            if posicao > len(no.dados):
                no.dados.extend(b'\0' * (posicao - len(no.dados)))
            no.dados[posicao:posicao + len(dados)] = dados
            no.tempos[1] = time.time()
            return len(dados)

    def truncate(self, caminho, tamanho, fh=None):
        with self.trava:
            no = self._no(caminho)
            if tamanho < len(no.dados):
                del no.dados[tamanho:]
            else:
                no.dados.extend(b'\0' * (tamanho - len(no.dados)))
        return 0

    def fsync(self, caminho, datasync, fh):
        with self.trava:
            no = self._no(caminho)
            if no.filhos is None:
                no.duravel = bytes(no.dados)
        return 0

    def fsyncdir(self, caminho, datasync, fh):
        return 0

    def flush(self, caminho, fh):
        return 0

    def release(self, caminho, fh):
        return 0


def main():
    if len(sys.argv) != 3:
        print(__doc__, file=sys.stderr)
        sys.exit(2)
    ponto, controle = sys.argv[1], sys.argv[2]
    disco = Disco()

    def vigia():
        while not os.path.ismount(ponto):
            time.sleep(0.01)
        print('PRONTO', flush=True)
        while True:
            if os.path.exists(controle):
                disco.corta()
                os.unlink(controle)
            time.sleep(0.005)

    threading.Thread(target=vigia, daemon=True).start()
    fusepy.FUSE(disco, ponto, foreground=True, nothreads=False, allow_other=True, default_permissions=True,
                fsname='disco-volatil')


if __name__ == '__main__':
    main()
