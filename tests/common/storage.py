"""The school's storage for end-to-end tests, set up for real on this machine: a Samba server on
127.0.0.1 with a share on a temporary folder, mounted as a client mounts it (the kernel's cifs
where there is one, else smbnetfs through FUSE), an exFAT stick made from an image file, and
bindfs over a folder (what another computer writes lands beneath the mount).

Every kind either comes up or says why it cannot (Unavailable); `Storage.mounted()` lists both,
for the test's output. Everything set up is taken down again when the Storage closes, also after
a failure; every wait is bounded.

    with Storage(root) as st:
        server = st.samba()
        share = st.smb_client(server, "pupils")      # a Mount; share.path is the folder
        ...
        print(st.mounted())
"""

import contextlib
import os
import shutil
import signal
import socket
import subprocess

from polling import poll

# Any one wait (a server listening, a mount coming up or going away) gives up after this long.
WAIT = 15.0

SHARE = "klass"
# The share's user: smbd must map the client to a local account, and nobody is on every system.
USER, PASSWORD = "nobody", "geotest-pupil"


class Unavailable(Exception):
    """A kind of storage that cannot be set up on this machine; the message says why."""


def _wait(what, probe, timeout=WAIT, interval=0.05):
    return poll(what, probe, timeout, Unavailable, interval)


def _run(argv, what, **kw):
    try:
        result = subprocess.run(argv, stdin=subprocess.DEVNULL, stdout=subprocess.PIPE, stderr=subprocess.STDOUT,
                                timeout=WAIT, **kw)
    except FileNotFoundError:
        raise Unavailable(f"{what}: {argv[0]} is not installed") from None
    except subprocess.TimeoutExpired:
        raise Unavailable(f"{what}: {argv[0]} did not finish within {WAIT:.0f} s") from None
    if result.returncode != 0:
        said = result.stdout.decode(errors="replace").strip().splitlines()
        raise Unavailable(f"{what}: {' '.join(argv)} failed ({said[-1] if said else f'exit {result.returncode}'})")
    return result.stdout.decode(errors="replace")


def _free_port():
    with socket.socket() as s:
        s.bind(("127.0.0.1", 0))
        return s.getsockname()[1]


def _listening(port):
    with socket.socket() as s:
        s.settimeout(0.5)
        return s.connect_ex(("127.0.0.1", port)) == 0


def _kernel_has(fstype):
    with open("/proc/filesystems") as f:
        return any(line.split()[-1] == fstype for line in f if line.strip())


def _mounted(path):
    """Whether something is mounted on path, from the mount table: a mount whose process died
    cannot even be looked at (ENOTCONN), which os.path.ismount takes for no mount."""
    path = os.path.realpath(path)
    with open("/proc/self/mountinfo") as f:
        for line in f:
            point = line.split()[4].replace("\\040", " ").replace("\\011", "\t").replace("\\134", "\\")
            if point == path:
                return True
    return False


def _die_with_parent():
    import ctypes
    ctypes.CDLL(None).prctl(1, signal.SIGKILL)  # PR_SET_PDEATHSIG: a killed test leaves no server


def _stop(proc, group=False, grace=5.0):
    if proc is None or proc.poll() is not None:
        return
    with contextlib.suppress(ProcessLookupError):
        os.killpg(proc.pid, signal.SIGTERM) if group else proc.terminate()
    try:
        proc.wait(grace)
    except subprocess.TimeoutExpired:
        with contextlib.suppress(ProcessLookupError):
            os.killpg(proc.pid, signal.SIGKILL) if group else proc.kill()
        proc.wait(grace)


def is_root():
    return os.geteuid() == 0


# ---- the Samba server ----

class SambaServer:
    """smbd on 127.0.0.1 with its own configuration and state under `root`, a free port, and one
    share on a folder of its own (`backing`), writable by the share's user."""

    def __init__(self, root, posix_locking=True):
        self.root = root
        self.backing = os.path.join(root, "share")
        self.port = _free_port()
        self.conf = os.path.join(root, "smb.conf")
        self.log = os.path.join(root, "smbd.log")
        self.proc = None
        dirs = {d: os.path.join(root, d) for d in ("private", "lock", "state", "cache", "pid")}
        for d in (*dirs.values(), self.backing):
            os.makedirs(d, exist_ok=True)
        os.chmod(self.backing, 0o777)
        with open(self.conf, "w") as f:
            f.write(f"""[global]
  netbios name = GEOTESTSRV
  workgroup = WORKGROUP
  server role = standalone server
  interfaces = 127.0.0.1
  bind interfaces only = yes
  smb ports = {self.port}
  private dir = {dirs['private']}
  lock directory = {dirs['lock']}
  state directory = {dirs['state']}
  cache directory = {dirs['cache']}
  pid directory = {dirs['pid']}
  ncalrpc dir = {dirs['lock']}/ncalrpc
  passdb backend = tdbsam:{dirs['private']}/passdb.tdb
  log file = {root}/smbd.%m.log
  log level = 1
  load printers = no
  printing = bsd
  printcap name = /dev/null
  disable spoolss = yes
  server min protocol = SMB2
  map to guest = never
  unix charset = UTF-8
[{SHARE}]
  path = {self.backing}
  read only = no
  posix locking = {'yes' if posix_locking else 'no'}
""")
        if not is_root():
            raise Unavailable("smbd must run as root to act as the share's user")
        if shutil.which("smbd") is None:
            raise Unavailable("smbd is not installed (Debian's samba)")
        self._add_user()
        self.start()

    def _add_user(self):
        try:
            result = subprocess.run(["smbpasswd", "-c", self.conf, "-s", "-a", USER],
                                    input=f"{PASSWORD}\n{PASSWORD}\n".encode(), stdout=subprocess.PIPE,
                                    stderr=subprocess.STDOUT, timeout=WAIT)
        except FileNotFoundError:
            raise Unavailable("smbpasswd is not installed (Debian's samba)") from None
        if result.returncode != 0:
            raise Unavailable(f"smbpasswd -a {USER} failed: {result.stdout.decode(errors='replace').strip()}")

    def start(self):
        """Starts smbd (again) and returns once it accepts connections."""
        with open(self.log, "ab") as log:
            # smbd makes a process group of its own: stopping it stops every connection's process.
            self.proc = subprocess.Popen(["smbd", "--foreground", "--debug-stdout", "-s", self.conf],
                                         stdin=subprocess.DEVNULL, stdout=log, stderr=subprocess.STDOUT,
                                         preexec_fn=_die_with_parent)
        try:
            _wait(f"smbd to listen on 127.0.0.1:{self.port}",
                  lambda: self.proc.poll() is not None or _listening(self.port))
        except Unavailable:
            self.stop()
            raise
        if self.proc.poll() is not None:
            raise Unavailable(f"smbd ended at once (exit {self.proc.returncode}); see {self.log}")

    def stop(self):
        """Stops smbd and every connection's process: the server is gone for its clients."""
        if self.proc is None:
            return
        with contextlib.suppress(ProcessLookupError):
            pgid = os.getpgid(self.proc.pid)
            if pgid == self.proc.pid:
                os.killpg(pgid, signal.SIGTERM)
        _stop(self.proc)
        # Connections' processes of the group, should one outlive its parent.
        with contextlib.suppress(ProcessLookupError, PermissionError):
            os.killpg(self.proc.pid, signal.SIGKILL)
        self.proc = None
        _wait("smbd's port to close", lambda: not _listening(self.port))


# ---- mounts ----

class Mount:
    """One mounted file system. `path` is the folder the test works in (for smbnetfs the share
    below the mount point); `drop()` takes the mount away as a pulled cable or stick does, even
    while programs have their working folder in it, and `restore()` mounts it again at the same
    place."""

    def __init__(self, kind, mountpoint, path, mount, unmount_extra=lambda: None, transient=False):
        """transient: the mount point exists only while mounted, as a desktop makes it for a
        stick (/media/<user>/<label>); else a program that reaches its folder by name would
        write onto the disk beneath once the stick is out."""
        self.kind = kind
        self.transient = transient
        self.mountpoint = mountpoint
        self.path = path
        self._mount = mount
        self._unmount_extra = unmount_extra
        self.proc = None
        self.device = None  # what a daemonised file system's process holds open
        self.mounted = False
        self.restore()

    def restore(self):
        os.makedirs(self.mountpoint, mode=0o755, exist_ok=True)
        self.proc = self._mount()
        try:
            _wait(f"the {self.kind} mount on {self.mountpoint}",
                  lambda: (self.proc is not None and self.proc.poll() is not None) or
                  (_mounted(self.mountpoint) and self._reachable()))
        except Unavailable:
            self.drop()
            raise
        if not _mounted(self.mountpoint):
            raise Unavailable(f"{self.kind}: the mount ended at once (exit {self.proc.returncode}); "
                              f"its log is beside {self.mountpoint}")
        self.mounted = True

    def _reachable(self):
        try:
            os.listdir(self.path)
            return True
        except OSError:
            return False

    def wait_reachable(self, what="the folder"):
        """Waits until the folder can be listed again (a network client reconnects on its own
        after the server comes back, within a few seconds)."""
        _wait(f"{what} on the {self.kind} mount to be reachable", self._reachable)

    def drop(self, pull=True):
        """Takes the mount away. pull: as a pulled stick or cable does, the file system's process
        is killed first, so programs working inside get errors from then on and nothing more
        reaches the medium; else it is unmounted in order (lazily where a program still works
        inside), as at the end of a test."""
        if pull:
            for pid in self._daemons():
                with contextlib.suppress(ProcessLookupError):
                    os.kill(pid, signal.SIGKILL)
        if _mounted(self.mountpoint):
            fusermount = "fusermount3" if shutil.which("fusermount3") else "fusermount"
            for argv in ([fusermount, "-u", self.mountpoint], [fusermount, "-u", "-z", self.mountpoint],
                         ["umount", "-l", self.mountpoint]):
                subprocess.run(argv, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL, timeout=WAIT, check=False)
                if not _mounted(self.mountpoint):
                    break
        _stop(self.proc)
        self.proc = None
        self._unmount_extra()
        self.mounted = False
        _wait(f"{self.mountpoint} to be unmounted", lambda: not _mounted(self.mountpoint))
        if self.transient:
            os.rmdir(self.mountpoint)

    def _daemons(self):
        """The processes that serve this mount: the one started here, or those that hold its device."""
        if self.proc is not None:
            return [self.proc.pid]
        return holders(self.device) if self.device else []


def holders(device):
    """The processes that have `device` open."""
    found = []
    for pid in filter(str.isdigit, os.listdir("/proc")):
        with contextlib.suppress(OSError):
            for fd in os.listdir(f"/proc/{pid}/fd"):
                with contextlib.suppress(OSError):
                    if os.readlink(f"/proc/{pid}/fd/{fd}") == device:
                        found.append(int(pid))
                        break
    return found


class Storage:
    """Sets up the kinds of storage a test asks for under `root`, records which could be set up
    and why the others could not, and takes everything down on leaving."""

    def __init__(self, root):
        self.root = root
        os.makedirs(root, exist_ok=True)
        os.chmod(root, 0o755)  # smbd reaches the share as its user, not as root
        self.outcomes = []  # (kind, None or the reason it could not be set up)
        self.servers = []
        self.mounts = []

    def __enter__(self):
        return self

    def __exit__(self, *exc):
        self.close()
        return False

    def close(self):
        for m in reversed(self.mounts):
            with contextlib.suppress(Exception):
                m.drop(pull=False)
        for s in reversed(self.servers):
            with contextlib.suppress(Exception):
                s.stop()
        self.mounts, self.servers = [], []

    def _try(self, kind, make):
        try:
            made = make()
        except Unavailable as e:
            self.outcomes.append((kind, str(e)))
            raise
        self.outcomes.append((kind, None))
        return made

    def mounted(self):
        """What could be mounted on this machine, one line per kind tried."""
        return "what could be mounted on this machine:\n" + "\n".join(
            f"  {kind}: {'yes' if reason is None else 'no, ' + reason}" for kind, reason in self.outcomes)

    def _dir(self, name):
        path = os.path.join(self.root, name)
        os.makedirs(path, mode=0o755, exist_ok=True)
        return path

    # -- kinds --

    def samba(self, name="smb", posix_locking=True):
        def make():
            server = SambaServer(self._dir(name), posix_locking)
            self.servers.append(server)
            return server
        return self._try("Samba server (smbd on 127.0.0.1)", make)

    def cifs(self, server, name):
        """The share through the kernel's SMB client, as a school's Linux computer mounts it."""
        def make():
            if not is_root():
                raise Unavailable("mount.cifs needs root")
            if not (_kernel_has("cifs") or _kernel_has("smb3")):
                raise Unavailable("the kernel has no cifs file system")
            if shutil.which("mount.cifs") is None:
                raise Unavailable("mount.cifs is not installed (Debian's cifs-utils)")
            mountpoint = self._dir(name)
            options = (f"port={server.port},username={USER},password={PASSWORD},vers=3.0,"
                       "uid=0,gid=0,file_mode=0666,dir_mode=0777,actimeo=1")

            def mount():
                _run(["mount", "-t", "cifs", f"//127.0.0.1/{SHARE}", mountpoint, "-o", options], "mount.cifs")
                return None
            m = Mount("cifs", mountpoint, mountpoint, mount)
            self.mounts.append(m)
            return m
        return self._try("the share through the kernel (mount.cifs)", make)

    def smbnetfs(self, server, name):
        """The share through smbnetfs (FUSE over libsmbclient), with a home of its own for its
        settings. It reaches a port other than 445 when the port is part of the host's name,
        so the share is at <mount point>/127.0.0.1:<port>/<share>."""
        def make():
            if shutil.which("smbnetfs") is None:
                raise Unavailable("smbnetfs is not installed")
            if not os.path.exists("/dev/fuse"):
                raise Unavailable("there is no /dev/fuse")
            mountpoint = self._dir(name)
            home = self._dir(f"{name}.home")
            os.makedirs(os.path.join(home, ".smb"), exist_ok=True)
            with open(os.path.join(home, ".smb", "smb.conf"), "w") as f:
                f.write("[global]\n  client min protocol = SMB2\n  name resolve order = host\n  unix charset = UTF-8\n")
            settings = os.path.join(home, ".smb", "smbnetfs.conf")
            with open(settings, "w") as f:
                f.write(f'auth "{USER}" "{PASSWORD}"\nsmb_query_browsers "false"\n'
                        'local_charset "UTF-8"\nsamba_charset "UTF-8"\n')
            os.chmod(settings, 0o600)  # smbnetfs refuses a password file others can read
            log = os.path.join(self.root, f"{name}.log")
            env = {**os.environ, "HOME": home}

            def mount():
                with open(log, "ab") as out:
                    return subprocess.Popen(["smbnetfs", mountpoint, "-f", "-o", "allow_other"], env=env,
                                            stdin=subprocess.DEVNULL, stdout=out, stderr=subprocess.STDOUT,
                                            preexec_fn=_die_with_parent)
            m = Mount("smbnetfs", mountpoint, os.path.join(mountpoint, f"127.0.0.1:{server.port}", SHARE), mount)
            self.mounts.append(m)
            return m
        return self._try("the share through smbnetfs (FUSE)", make)

    def smb_client(self, server, name):
        """The share as this machine can mount it: the kernel's client where it has one, else smbnetfs."""
        with contextlib.suppress(Unavailable):
            return self.cifs(server, name)
        return self.smbnetfs(server, name)

    def exfat(self, name, size_mib=16):
        """A USB stick: an exFAT image file mounted with exfat-fuse (through a loop device as
        root, where exfat-fuse insists on a block device)."""
        def make():
            for tool in ("mkfs.exfat", "mount.exfat-fuse"):
                if shutil.which(tool) is None:
                    raise Unavailable(f"{tool} is not installed (Debian's exfatprogs, exfat-fuse)")
            image = os.path.join(self.root, f"{name}.img")
            with open(image, "wb") as f:
                f.truncate(size_mib << 20)
            _run(["mkfs.exfat", "-L", "STICK", image], "mkfs.exfat")
            mountpoint = self._dir(name)
            loop = []
            m = None

            def mount():
                device = image
                if is_root():
                    device = _run(["losetup", "--find", "--show", image], "a loop device").strip()
                    loop.append(device)
                if m is not None:
                    m.device = device
                _run(["mount.exfat-fuse", "-o", "umask=000", device, mountpoint], "mount.exfat-fuse")
                return None

            def detach():
                while loop:
                    device = loop.pop()
                    # The file system's process lets go of the device once the last program left it.
                    with contextlib.suppress(Unavailable):
                        _wait(f"exfat-fuse to let go of {device}", lambda: not holders(device))
                    subprocess.run(["losetup", "-d", device], check=False, timeout=WAIT,
                                   stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
            m = Mount("exfat", mountpoint, mountpoint, mount, detach, transient=True)
            m.device = loop[-1] if loop else image
            self.mounts.append(m)
            return m
        return self._try("an exFAT stick (exfat-fuse)", make)

    def bindfs(self, source, name, lock_forwarding=True):
        """source seen through bindfs: what is written in source appears beneath the mount, as
        another computer's writes appear on a network mount. With lock forwarding, a lock taken in
        source is seen through the mount and the other way round."""
        def make():
            if shutil.which("bindfs") is None:
                raise Unavailable("bindfs is not installed")
            mountpoint = self._dir(name)
            # Lock forwarding deadlocks single-threaded bindfs as soon as two lockers meet.
            extra = ["--enable-lock-forwarding", "--multithreaded"] if lock_forwarding else []

            log = os.path.join(self.root, f"{name}.log")

            def mount():
                with open(log, "ab") as out:
                    return subprocess.Popen(["bindfs", "-f", *extra, source, mountpoint], stdin=subprocess.DEVNULL,
                                            stdout=out, stderr=subprocess.STDOUT, preexec_fn=_die_with_parent)
            m = Mount("bindfs", mountpoint, mountpoint, mount)
            self.mounts.append(m)
            return m
        return self._try(f"bindfs{' with lock forwarding' if lock_forwarding else ''}", make)


# ---- what a mount can do ----

def capabilities(folder):
    """What the file system of folder offers of what a results file's save may use, as lines
    for a test's output: a failure on a mount is easier to read beside them. Never fails."""
    import errno
    made = []
    said = []
    lost = []

    def new(name):
        path = os.path.join(folder, f".geotest-probe-{name}")
        made.append(path)
        with open(path, "wb") as f:
            f.write(b"x")
        return path

    def attempt(what, action):
        try:
            action()
            said.append(f"  {what}: yes")
        except OSError as e:
            said.append(f"  {what}: no ({errno.errorcode.get(e.errno, e.errno)})")

    def unnamed():
        os.close(os.open(folder, os.O_TMPFILE | os.O_WRONLY, 0o600))

    def link():
        source = new("link")
        made.append(source + ".2")
        os.link(source, source + ".2")

    def rename_open():
        target, source = new("target"), new("source")
        fd = os.open(source, os.O_RDONLY)
        try:
            os.rename(source, target)
        finally:
            os.close(fd)
            try:
                os.close(os.open(target, os.O_RDONLY))
            except FileNotFoundError:
                lost.append(target)

    def lock():
        seen = lock_seen(new("lock"), os.path.join(folder, ".geotest-probe-lock"))
        said.append(f"  a lock seen by another process: {'no lock information' if seen is None else 'yes' if seen else 'no'}")
    try:
        attempt("a file without a name (O_TMPFILE)", unnamed)
        attempt("hard links", link)
        attempt("a file's mode changed", lambda: os.chmod(new("mode"), 0o640))
        attempt("renaming an open file over another", rename_open)
        if lost:
            said[-1] += ", and the file it was to replace is gone"
        try:
            lock()
        except OSError as e:
            said.append(f"  a lock seen by another process: cannot tell ({e})")
    finally:
        for path in made:
            with contextlib.suppress(OSError):
                os.unlink(path)
    return f"what {folder} can do:\n" + "\n".join(said)


def locked(path):
    """Whether another process holds a write lock on the file, asked as the teacher's report
    asks; None where the file system gives no lock information."""
    import errno
    import fcntl
    import struct
    query = struct.pack("hhqqi", fcntl.F_WRLCK, os.SEEK_SET, 0, 0, 0)
    fd = os.open(path, os.O_RDONLY | os.O_NONBLOCK | os.O_NOFOLLOW | os.O_CLOEXEC)
    try:
        try:
            answer = fcntl.fcntl(fd, 36, query)  # F_OFD_GETLK
        except OSError as e:
            if e.errno != errno.EINVAL:
                return None
            answer = fcntl.fcntl(fd, fcntl.F_GETLK, query)
    except OSError as e:
        if e.errno in (errno.ENOLCK, errno.EOPNOTSUPP, errno.ENOSYS, errno.EINVAL):
            return None
        raise
    finally:
        os.close(fd)
    return struct.unpack("hhqqi", answer)[0] != fcntl.F_UNLCK


def lock_seen(holder_path, viewer_path):
    """Whether a write lock taken on holder_path (open file description lock, as the pupil's
    program takes it) is seen by a query on viewer_path. None where the query gives no lock
    information at all."""
    import errno
    import fcntl
    import struct
    F_OFD_GETLK, F_OFD_SETLK = 36, 37
    lock = struct.pack("hhqqi", fcntl.F_WRLCK, os.SEEK_SET, 0, 0, 0)
    fd = os.open(holder_path, os.O_RDWR)
    try:
        try:
            fcntl.fcntl(fd, F_OFD_SETLK, lock)
        except OSError as e:
            if e.errno != errno.EINVAL:
                return None
            fcntl.fcntl(fd, fcntl.F_SETLK, lock)
        # In a process of its own: F_GETLK never reports the asking process's own locks.
        probe = subprocess.run(["python3", "-c", _GETLK, viewer_path], stdout=subprocess.PIPE, timeout=WAIT)
        answer = probe.stdout.decode().strip()
        return None if answer == "none" else answer == "locked"
    finally:
        os.close(fd)


_GETLK = """
import errno, fcntl, os, struct, sys
fd = os.open(sys.argv[1], os.O_RDONLY | os.O_NONBLOCK | os.O_NOFOLLOW | os.O_CLOEXEC)
query = struct.pack("hhqqi", fcntl.F_WRLCK, os.SEEK_SET, 0, 0, 0)
try:
    answer = fcntl.fcntl(fd, 36, query)
except OSError as e:
    if e.errno != errno.EINVAL:
        print("none"); sys.exit()
    try:
        answer = fcntl.fcntl(fd, fcntl.F_GETLK, query)
    except OSError:
        print("none"); sys.exit()
print("free" if struct.unpack("hhqqi", answer)[0] == fcntl.F_UNLCK else "locked")
"""
