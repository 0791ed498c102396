"""Where keldormap's outputs go: a table of output targets run through every
command that writes one (info, report, picture, dump, build, new), as root and as another
user, and the names a command chooses itself (picture's NAME.png).

  output_targets_test.py --keldormap BIN --maker BIN --shim LIB

The maps come from the project's fixture builder (make_catalog_maps); the
fault shim plays a file system without unnamed files.
"""
import argparse
import json
import os
import pty
import resource
import select
import shutil
import stat
import subprocess
import sys
import tempfile
import threading
import unittest

ARGS = None

# An unprivileged user and a second one, for files of another user.
OTHER_UID = 1234
THIRD_UID = 1235

COMMANDS = {
    "info": ["info", "map.pud"],
    "report": ["report", "map.pud"],
    "picture": ["picture", "map.pud"],
    "dump": ["dump", "map.pud"],
    "build": ["build", "map.json"],
    "new": ["new", "--rows", "8", "--columns", "8"],
}


def as_user(uid, capabilities=()):
    """The command line prefix that runs a program as `uid`, keeping the
    given capabilities ("fsetid") in its ambient set."""
    kept = [f"--inh-caps=+{','.join(capabilities)}",
            f"--ambient-caps=+{','.join(capabilities)}"] if capabilities else []
    return ["setpriv", f"--reuid={uid}", f"--regid={uid}", "--clear-groups", *kept, "--"]


class OutputTargetsTest(unittest.TestCase):
    def setUp(self):
        self.work = tempfile.mkdtemp(prefix="keldormap-outputs-")
        os.chmod(self.work, 0o755)
        maker = os.path.join(self.work, "made")
        subprocess.run([ARGS.maker, maker], check=True)
        shutil.copy(os.path.join(maker, "maps", "alpha.pud"), self.path("map.pud"))
        os.chmod(self.path("map.pud"), 0o644)
        # The map's document, which build makes back into the map.
        run = self.run_keldormap(["dump", "-o", "map.json", "map.pud"])
        self.assertEqual(run.returncode, 0, run.stderr)
        # What each command writes to a pipe: the bytes every target must get.
        self.expected = {}
        for name, arguments in COMMANDS.items():
            run = self.run_keldormap([*arguments, "-o", "-"])
            self.assertEqual(run.returncode, 0, run.stderr)
            self.assertGreater(len(run.stdout), 100)
            self.expected[name] = run.stdout

    def tearDown(self):
        shutil.rmtree(self.work, ignore_errors=True)

    def path(self, *names):
        return os.path.join(self.work, *names)

    def read(self, name):
        with open(self.path(name), "rb") as file:
            return file.read()

    def write(self, name, data=b"old bytes\n", mode=0o644, owner=None):
        with open(self.path(name), "wb") as file:
            file.write(data)
        if owner is not None:
            os.chown(self.path(name), owner, owner)
        os.chmod(self.path(name), mode)

    def run_keldormap(self, arguments, wrapper=(), env=None, preexec=None, **kwargs):
        kwargs.setdefault("stdin", subprocess.DEVNULL)
        kwargs.setdefault("capture_output", True)
        kwargs.setdefault("timeout", 60)
        return subprocess.run([*wrapper, ARGS.keldormap, *arguments], cwd=self.work,
                              env={**os.environ, **(env or {})}, preexec_fn=preexec, **kwargs)

    def leftovers(self):
        return sorted(name for name in os.listdir(self.work) if name.startswith(".keldormap"))

    def test_a_regular_file_is_replaced_keeping_its_owner_group_and_mode(self):
        for command, arguments in COMMANDS.items():
            for mode in (0o640, 0o6750, 0o600):
                with self.subTest(command=command, mode=oct(mode)):
                    self.write("out", owner=OTHER_UID, mode=mode)
                    run = self.run_keldormap([*arguments, "-o", "out"])
                    self.assertEqual(run.returncode, 0, run.stderr)
                    self.assertEqual(self.read("out"), self.expected[command])
                    status = os.lstat(self.path("out"))
                    self.assertEqual((status.st_uid, status.st_gid), (OTHER_UID, OTHER_UID))
                    self.assertEqual(stat.S_IMODE(status.st_mode), mode)
                    self.assertEqual(self.leftovers(), [])

    def test_a_replaced_file_keeps_its_access_control_list(self):
        # The folder "given" gives its new files a list of its own, which a
        # replaced file must not get in place of the one it had.
        os.mkdir(self.path("given"))
        subprocess.run(["setfacl", "-d", "-m", f"u:{THIRD_UID}:r", self.path("given")], check=True)
        cases = {
            # A file only its owner and one named user may open.
            "named user, group none": ("out", 0o600, [f"u:{OTHER_UID}:rw,g::---"],
                                       f"user::rw-\nuser:{OTHER_UID}:rw-\ngroup::---\n"
                                       "mask::rw-\nother::---\n", 0o660),
            "no list where the folder gives one": ("given/out", 0o640, [], "user::rw-\n"
                                                   "group::r--\nother::---\n", 0o640),
            "its own list where the folder gives another": (
                "given/out", 0o644, [f"u:{OTHER_UID}:r,m::r"],
                f"user::rw-\nuser:{OTHER_UID}:r--\ngroup::r--\nmask::r--\nother::r--\n", 0o644),
        }
        for command, arguments in COMMANDS.items():
            for case, (name, mode, entries, listed, bits) in cases.items():
                with self.subTest(command=command, case=case):
                    if os.path.exists(self.path(name)):
                        os.unlink(self.path(name))
                    self.write(name, mode=mode)
                    subprocess.run(["setfacl", "-b", self.path(name)], check=True)
                    for entry in entries:
                        subprocess.run(["setfacl", "-m", entry, self.path(name)], check=True)
                    run = self.run_keldormap([*arguments, "-o", name])
                    self.assertEqual(run.returncode, 0, run.stderr)
                    self.assertEqual(self.read(name), self.expected[command])
                    got = subprocess.run(["getfacl", "-cpE", self.path(name)], check=True,
                                         capture_output=True, text=True).stdout
                    self.assertEqual(got.strip("\n") + "\n", listed)
                    self.assertEqual(stat.S_IMODE(os.lstat(self.path(name)).st_mode), bits)
        # A list that cannot be read is not taken for none: the file is kept.
        for command, arguments in COMMANDS.items():
            with self.subTest(command=command, case="a list that cannot be read"):
                self.write("out", mode=0o600)
                subprocess.run(["setfacl", "-m", f"u:{OTHER_UID}:rw,g::---", self.path("out")],
                               check=True)
                run = self.run_keldormap([*arguments, "-o", "out"],
                                         env={"LD_PRELOAD": ARGS.shim,
                                              "ASAN_OPTIONS": "verify_asan_link_order=0",
                                              "KELDORSCAN_FAULT_GETXATTR": "1"})
                self.assertEqual(run.returncode, 2)
                self.assertEqual(run.stderr, b"keldormap: out: Input/output error (its access "
                                             b"control list)\n")
                self.assertEqual(self.read("out"), b"old bytes\n")
                self.assertEqual(self.leftovers(), [])

    def test_no_command_writes_into_a_file_it_reads(self):
        # Each case: the operand (or "-", with the file as standard input),
        # the -o given (none: standard output, picture's too), whether
        # standard output is the file opened for appending (else a pipe),
        # and the two names the refusal gives.
        file_named = "give -o another FILE"
        redirected = "send standard output to another file"
        cases = {
            "-o names standard input": ("-", ["-o", "F"], False,
                                        "standard input is also the output F", file_named),
            "standard output appends to the operand": ("F", [], True,
                                                       "F is also standard output", redirected),
            "standard output appends to standard input": (
                "-", [], True, "standard input is also standard output", redirected),
            "-o - appends to the operand": ("F", ["-o", "-"], True,
                                            "F is also standard output", redirected),
            "-o /dev/stdout appends to the operand": (
                "F", ["-o", "/dev/stdout"], True, "F is also the output /dev/stdout", file_named),
            "-o names the operand by a hard link": ("F", ["-o", "G"], False,
                                                    "F is also the output G", file_named),
        }
        inputs = {"info": "map.pud", "report": "map.pud", "picture": "map.pud",
                  "dump": "map.pud", "build": "map.json"}
        for command, source in inputs.items():
            for case, (operand, output, appended, names, advice) in cases.items():
                with self.subTest(command=command, case=case):
                    shutil.copy(self.path(source), self.path("F"))
                    if os.path.exists(self.path("G")):
                        os.unlink(self.path("G"))
                    os.link(self.path("F"), self.path("G"))
                    before = self.read("F")
                    if command == "picture" and not output:
                        output = ["-o", "-"]
                    with open(self.path("F"), "rb") as given, \
                            open(self.path("F"), "ab") as appending:
                        run = self.run_keldormap(
                            [command, *output, operand],
                            stdin=given if operand == "-" else subprocess.DEVNULL,
                            stdout=appending if appended else subprocess.PIPE,
                            capture_output=False, stderr=subprocess.PIPE)
                    self.assertEqual(run.returncode, 2, run.stderr)
                    self.assertEqual(
                        run.stderr,
                        f"keldormap {command}: {names}: {command} would write into a file it "
                        f"reads; {advice}\nTry 'keldormap {command} --help' for more "
                        "information.\n".encode())
                    self.assertEqual(self.read("F"), before)
                    self.assertEqual(self.leftovers(), [])
        # A list of paths is read too: it is not replaced by the output.
        for command in ("info", "picture"):
            with self.subTest(command=command, case="-o names a list of paths"):
                self.write("list", b"map.pud\n")
                run = self.run_keldormap([command, "--files-from", "list", "-o", "list"])
                self.assertEqual(run.returncode, 2, run.stderr)
                self.assertTrue(run.stderr.startswith(
                    f"keldormap {command}: list is also the output list: ".encode()), run.stderr)
                self.assertEqual(self.read("list"), b"map.pud\n")
        # Another file as standard output, appended or not, is written.
        for command, source in inputs.items():
            with self.subTest(command=command, case="standard output another file"):
                self.write("other", b"")
                with open(self.path(source), "rb") as given, \
                        open(self.path("other"), "ab") as appending:
                    run = self.run_keldormap([command, "-o", "-", "-"], stdin=given,
                                             stdout=appending, capture_output=False,
                                             stderr=subprocess.PIPE)
                self.assertEqual(run.returncode, 0, run.stderr)
                # (info names the map "-".)
                expected = self.expected[command]
                if command == "info":
                    expected = expected.replace(b'"path":"map.pud"', b'"path":"-"')
                self.assertEqual(self.read("other"), expected)

    def test_a_new_file_gets_the_modes_the_umask_leaves(self):
        for command, arguments in COMMANDS.items():
            with self.subTest(command=command):
                run = self.run_keldormap([*arguments, "-o", f"new-{command}"],
                                         preexec=lambda: os.umask(0o027))
                self.assertEqual(run.returncode, 0, run.stderr)
                self.assertEqual(self.read(f"new-{command}"), self.expected[command])
                self.assertEqual(stat.S_IMODE(os.lstat(self.path(f"new-{command}")).st_mode),
                                 0o640)

    def test_set_id_bits_never_survive_a_change_of_owner(self):
        # A user who may write in the folder replaces another user's
        # set-user-ID file: the new file is the writer's, without the bits.
        # The writer keeps CAP_FSETID, with which the system itself would
        # leave the bits on its file; it may not give the file away.
        os.chmod(self.work, 0o777)
        for command, arguments in COMMANDS.items():
            with self.subTest(command=command):
                self.write("setid", owner=OTHER_UID, mode=0o6755)
                run = self.run_keldormap([*arguments, "-o", "setid"],
                                         wrapper=as_user(THIRD_UID, ["fsetid"]))
                self.assertEqual(run.returncode, 0, run.stderr)
                self.assertEqual(self.read("setid"), self.expected[command])
                status = os.lstat(self.path("setid"))
                self.assertEqual(status.st_uid, THIRD_UID)
                self.assertEqual(stat.S_IMODE(status.st_mode), 0o755)

    def test_a_symbolic_link_stays_a_link(self):
        os.mkdir(self.path("elsewhere"))
        for command, arguments in COMMANDS.items():
            for dangling in (True, False):
                with self.subTest(command=command, dangling=dangling):
                    target = self.path("elsewhere", f"{command}-{dangling}")
                    if not dangling:
                        self.write(os.path.join("elsewhere", f"{command}-{dangling}"), mode=0o600)
                    os.symlink(os.path.join("elsewhere", f"{command}-{dangling}"),
                               self.path(f"link-{command}-{dangling}"))
                    run = self.run_keldormap([*arguments, "-o", f"link-{command}-{dangling}"])
                    self.assertEqual(run.returncode, 0, run.stderr)
                    self.assertTrue(os.path.islink(self.path(f"link-{command}-{dangling}")))
                    with open(target, "rb") as file:
                        self.assertEqual(file.read(), self.expected[command])
                    if not dangling:
                        self.assertEqual(stat.S_IMODE(os.lstat(target).st_mode), 0o600)

    def test_descriptors_named_by_the_system_are_written_as_they_are(self):
        # /dev/stdout and /dev/fd/N append where the shell opened them with
        # >>, and a link to /dev/stdout is the same descriptor.
        os.symlink("/dev/stdout", self.path("to-stdout"))
        for command, arguments in COMMANDS.items():
            for name, fd in (("/dev/stdout", 1), ("/proc/self/fd/1", 1), ("to-stdout", 1),
                             ("/dev/fd/3", 3), ("/dev/fd/7", 7)):
                with self.subTest(command=command, name=name):
                    self.write("log", b"kept\n")
                    log = os.open(self.path("log"), os.O_WRONLY | os.O_APPEND)
                    try:
                        redirect = {"stdout": log} if fd == 1 else {"pass_fds": (fd,)}
                        if fd not in (1, log):
                            os.dup2(log, fd)
                        run = subprocess.run([ARGS.keldormap, *arguments, "-o", name],
                                             cwd=self.work, stdin=subprocess.DEVNULL,
                                             stderr=subprocess.PIPE, timeout=60,
                                             **({"stdout": subprocess.DEVNULL} | redirect))
                    finally:
                        if fd not in (1, log):
                            os.close(fd)
                        os.close(log)
                    self.assertEqual(run.returncode, 0, run.stderr)
                    self.assertEqual(self.read("log"), b"kept\n" + self.expected[command])
                    self.assertEqual(self.leftovers(), [])

    def test_a_descriptor_that_is_not_open_is_an_error(self):
        for command, arguments in COMMANDS.items():
            with self.subTest(command=command):
                run = self.run_keldormap([*arguments, "-o", "/dev/fd/9"])
                self.assertEqual(run.returncode, 2)
                self.assertEqual(run.stderr, b"keldormap: /dev/fd/9: Bad file descriptor\n")

    def test_a_fifo_is_written_and_stays_a_fifo(self):
        os.mkfifo(self.path("fifo"))
        for command, arguments in COMMANDS.items():
            with self.subTest(command=command):
                got = []
                reader = threading.Thread(
                    target=lambda: got.append(open(self.path("fifo"), "rb").read()))
                reader.start()
                run = self.run_keldormap([*arguments, "-o", "fifo"])
                reader.join(timeout=60)
                self.assertEqual(run.returncode, 0, run.stderr)
                self.assertEqual(got, [self.expected[command]])
                self.assertTrue(stat.S_ISFIFO(os.lstat(self.path("fifo")).st_mode))

    def on_terminal(self, arguments, name):
        """Runs with standard output on a new pseudo-terminal, and -o `name`
        (the terminal's own name for "PTY"); what the terminal got."""
        controller, terminal = pty.openpty()
        if name == "PTY":
            name = os.ttyname(terminal)
        try:
            process = subprocess.Popen([ARGS.keldormap, *arguments, "-o", name], cwd=self.work,
                                       stdin=subprocess.DEVNULL, stdout=terminal,
                                       stderr=subprocess.PIPE)
            os.close(terminal)
            shown = b""
            while True:
                ready, _, _ = select.select([controller], [], [], 60)
                if not ready:
                    break
                try:
                    part = os.read(controller, 65536)
                except OSError:
                    break
                if not part:
                    break
                shown += part
            error = process.stderr.read()
            process.stderr.close()
            return process.wait(timeout=60), shown, error
        finally:
            os.close(controller)

    def test_nothing_binary_reaches_a_terminal_by_any_name(self):
        for name in ("-", "/dev/stdout", "/dev/fd/1", "PTY"):
            with self.subTest(command="picture", name=name):
                status, shown, error = self.on_terminal(COMMANDS["picture"], name)
                self.assertEqual(status, 2)
                self.assertEqual(shown, b"")
                self.assertIn(b"a PNG image is not written to a terminal", error)
            with self.subTest(command="info", name=name):
                status, shown, error = self.on_terminal(COMMANDS["info"], name)
                self.assertEqual(status, 0, error)
                self.assertIn(b'"path": "map.pud"', shown)
            with self.subTest(command="build", name=name):
                status, shown, error = self.on_terminal(COMMANDS["build"], name)
                self.assertEqual(status, 2)
                self.assertEqual(shown, b"")
                self.assertIn(b"a map is not written to a terminal", error)
            with self.subTest(command="dump", name=name):
                # On a terminal, a document has an entry a line.
                status, shown, error = self.on_terminal(COMMANDS["dump"], name)
                self.assertEqual(status, 0, error)
                self.assertTrue(shown.startswith(b'{\r\n  "sections": [\r\n    {"tag": '), shown)
            with self.subTest(command="report", name=name):
                status, shown, error = self.on_terminal(COMMANDS["report"], name)
                self.assertEqual(status, 0, error)
                self.assertIn(b"TREE COUNT: ", shown)

    def test_report_shows_a_terminal_no_control_byte_of_a_map(self):
        # A description that would set the window's title, clear the screen
        # and (as the 8-bit CSI) clear it again: the report's NUL before each
        # control byte does not stop a terminal.
        def section(tag, payload):
            return tag + len(payload).to_bytes(4, "little") + payload
        with open(self.path("hostile.pud"), "wb") as file:
            file.write(section(b"TYPE", b"KELDOR MAP\0\0") + section(b"VER ", b"\x11\0")
                       + section(b"DESC", b"\x1b]0;owned\x07\x1b[2J\x9b2J") + section(b"UNIT", b""))
        for name in ("-", "/dev/stdout", "/dev/fd/1", "PTY"):
            with self.subTest(name=name):
                status, shown, error = self.on_terminal(["report", "hostile.pud"], name)
                self.assertEqual(status, 0, error)
                # As --text writes it (the terminal ends its lines with CR LF).
                self.assertIn(b"VERSION: 17\r\n.]0;owned..[2J\xc2\xa22J\r\n", shown)
                self.assertEqual([byte for byte in shown if byte < 0x20 and byte not in b"\r\n"],
                                 [])

    def test_closed_standard_output_is_an_error(self):
        for command, arguments in COMMANDS.items():
            for output in ([], ["-o", "-"], ["-o", "/dev/stdout"]):
                if command == "picture" and not output:
                    continue  # picture writes beside the map without -o
                with self.subTest(command=command, output=output):
                    run = subprocess.run([ARGS.keldormap, *arguments, *output], cwd=self.work,
                                         stdin=subprocess.DEVNULL, stdout=subprocess.PIPE,
                                         stderr=subprocess.PIPE, timeout=60,
                                         preexec_fn=lambda: os.close(1))
                    self.assertEqual(run.returncode, 2)
                    name = output[1] if output[1:] not in ([], ["-"]) else "standard output"
                    self.assertEqual(run.stderr,
                                     f"keldormap: {name}: Bad file descriptor\n".encode())

    def test_closed_standard_input_is_an_error(self):
        # Not read as an empty map, document or list (/dev/null stands in
        # for the closed descriptor): status 2, nothing written but info's
        # object of the map that could not be read. With a map named,
        # standard input is not read, and its closing is no matter.
        said = b"keldormap: -: Bad file descriptor\n"
        cases = [
            (["info", "-"], said, 2),
            (["dump", "-"], said, 2),
            (["build", "-o", "made.pud", "-"], said, 2),
            (["report", "-"], said, 2),
            (["picture", "-o", "made.png", "-"], said, 2),
            (["diff", "-", "map.pud"], said, 2),
            (["info", "--files-from", "-"],
             b"keldormap: --files-from standard input: Bad file descriptor\n", 2),
            (["catalog", "-o", "site", "--files0-from", "-"],
             b"keldormap: --files0-from standard input: Bad file descriptor\n", 2),
            (["info", "map.pud"], b"", 0),
        ]
        for arguments, error, status in cases:
            with self.subTest(arguments=arguments):
                run = subprocess.run([ARGS.keldormap, *arguments], cwd=self.work,
                                     capture_output=True, timeout=60,
                                     preexec_fn=lambda: os.close(0))
                self.assertEqual((run.returncode, run.stderr), (status, error))
                if arguments == ["info", "-"]:
                    self.assertEqual(json.loads(run.stdout)["error"], "Bad file descriptor")
                else:
                    self.assertEqual(run.stdout == b"", status == 2)
                self.assertFalse({"made.pud", "made.png", "site"} & set(os.listdir(self.work)))

    def test_help_and_version_on_a_closed_or_full_standard_output_are_errors(self):
        for arguments in (["--help"], ["--version"], ["info", "--help"]):
            for closed in (True, False):
                with self.subTest(arguments=arguments, closed=closed):
                    with open("/dev/full", "wb") as full:
                        run = subprocess.run(
                            [ARGS.keldormap, *arguments], stdin=subprocess.DEVNULL,
                            stdout=full, stderr=subprocess.PIPE, timeout=60,
                            preexec_fn=(lambda: os.close(1)) if closed else None)
                    self.assertEqual(run.returncode, 2)
                    reason = "Bad file descriptor" if closed else "No space left on device"
                    self.assertEqual(run.stderr,
                                     f"keldormap: standard output: {reason}\n".encode())

    def test_a_full_device_is_an_error_and_stays_a_device(self):
        for command, arguments in COMMANDS.items():
            with self.subTest(command=command):
                run = self.run_keldormap([*arguments, "-o", "/dev/full"])
                self.assertEqual(run.returncode, 2)
                self.assertEqual(run.stderr,
                                 b"keldormap: /dev/full: No space left on device\n")
                self.assertTrue(stat.S_ISCHR(os.stat("/dev/full").st_mode))

    def test_a_file_size_limit_keeps_the_old_file_and_leaves_no_temporary_file(self):
        def limit():
            resource.setrlimit(resource.RLIMIT_FSIZE, (64, 64))

        for command, arguments in COMMANDS.items():
            for unnamed in (True, False):
                with self.subTest(command=command, unnamed_files=unnamed):
                    self.write("out", mode=0o640)
                    env = {} if unnamed else {"LD_PRELOAD": ARGS.shim,
                                              "ASAN_OPTIONS": "verify_asan_link_order=0",
                                              "KELDORSCAN_FAULT_NO_TMPFILE": "1"}
                    run = self.run_keldormap([*arguments, "-o", "out"], env=env, preexec=limit)
                    self.assertEqual(run.returncode, 2)
                    self.assertEqual(run.stderr, b"keldormap: out: File too large\n")
                    self.assertEqual(self.read("out"), b"old bytes\n")
                    self.assertEqual(self.leftovers(), [])

    def test_an_empty_output_name_is_a_usage_error(self):
        for command, arguments in COMMANDS.items():
            with self.subTest(command=command):
                run = self.run_keldormap([*arguments, "-o", ""])
                self.assertEqual(run.returncode, 2)
                self.assertTrue(run.stderr.startswith(
                    f"keldormap {command}: -o needs a file name".encode()), run.stderr)

    def test_a_folder_that_refuses_is_named(self):
        os.mkdir(self.path("locked"), 0o555)
        for command, arguments in COMMANDS.items():
            with self.subTest(command=command):
                run = self.run_keldormap([*arguments, "-o", "locked/out"],
                                         wrapper=as_user(OTHER_UID))
                self.assertEqual(run.returncode, 2)
                self.assertEqual(run.stderr, b"keldormap: locked: Permission denied "
                                             b"(the folder of locked/out)\n")

    def test_a_name_beside_the_map_is_never_followed_nor_opened(self):
        # picture's NAME.png is a name the user did not give: a link or a
        # FIFO planted there is refused, and what it leads to is untouched.
        self.write("secret", b"secret\n", mode=0o600)
        cases = {
            "link": (lambda: os.symlink(self.path("secret"), self.path("map.png")),
                     b"keldormap: map.png: is a symbolic link, which is not followed for a name "
                     b"the user did not give: remove it, or name the output with -o\n"),
            "dangling link": (lambda: os.symlink(self.path("made-elsewhere"),
                                                 self.path("map.png")),
                              b"keldormap: map.png: is a symbolic link, which is not followed "
                              b"for a name the user did not give: remove it, or name the output "
                              b"with -o\n"),
            "fifo": (lambda: os.mkfifo(self.path("map.png")),
                     b"keldormap: map.png: is not a regular file (a device, FIFO or socket): "
                     b"not written\n"),
        }
        for case, (plant, message) in cases.items():
            with self.subTest(case=case):
                plant()
                run = self.run_keldormap(["picture", "map.pud"], timeout=20)
                self.assertEqual(run.returncode, 2)
                self.assertEqual(run.stderr, message)
                self.assertEqual(self.read("secret"), b"secret\n")
                self.assertFalse(os.path.exists(self.path("made-elsewhere")))
                os.unlink(self.path("map.png"))
        # A regular file there is replaced, as before.
        self.write("map.png")
        run = self.run_keldormap(["picture", "map.pud"])
        self.assertEqual(run.returncode, 0, run.stderr)
        self.assertEqual(self.read("map.png"), self.expected["picture"])


def main():
    global ARGS
    parser = argparse.ArgumentParser()
    parser.add_argument("--keldormap", required=True)
    parser.add_argument("--maker", required=True)
    parser.add_argument("--shim", required=True)
    ARGS, rest = parser.parse_known_args()
    if os.geteuid() != 0:
        sys.exit("output_targets_test.py runs as root: it makes files of other users")
    unittest.main(argv=[sys.argv[0], *rest])


if __name__ == "__main__":
    main()
