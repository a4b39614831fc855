"""Keywords renamed in the Python API: the old name still works, with a
DeprecationWarning pointing at the caller's line."""
import warnings


def renamed(value, name, old, old_name):
    """value, or the value given under the old name old_name (with a
    DeprecationWarning); TypeError when both are given. For a function
    called by the user's code directly: the warning names the line that
    called it."""
    if old is None:
        return value
    if value is not None:
        raise TypeError(f"give {name}= or its old name {old_name}=, not both")
    warnings.warn(f"{old_name}= is deprecated; use {name}=", DeprecationWarning, stacklevel=3)
    return old
