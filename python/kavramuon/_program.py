"""The kavramuon command of a pip installation: the command-line program
that the wheel carries inside the package (kavramuon/bin/kavramuon), run in
this process's place with the same arguments."""
import os
import sys


def program_path():
    """Where the package keeps its command-line program."""
    return os.path.join(os.path.dirname(os.path.abspath(__file__)), "bin", "kavramuon")


def main():
    path = program_path()
    if not os.access(path, os.X_OK):
        sys.stderr.write(f"kavramuon: this installation of the Python package has no command-line program "
                         f"({path} is missing); install the project with CMake for the program\n")
        return 1
    os.execv(path, ["kavramuon"] + sys.argv[1:])


if __name__ == "__main__":
    sys.exit(main())
