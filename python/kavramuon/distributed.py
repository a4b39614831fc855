"""Productions on a Dask cluster: the blocks of a production as tasks.

    import distributed
    import kavramuon.distributed as kd

    client = distributed.Client("scheduler:8786")  # or any Client
    r = kd.produce(client, "standard-rock", 1000.0, 2000.0, muons=10**8, seed=7)

produce(client, ...) takes the arguments of kavramuon.produce and gives the
same dict of arrays, identical to kavramuon.produce with those arguments:
each task runs one block of the production (KavraProduction.run_block),
whoever runs it, and the blocks are put together in muon order.

Every worker needs the same version of kavramuon, importable there (for a
LocalCluster the PYTHONPATH of the client's process reaches its workers).
A worker builds the production's tables once, at its first block, and keeps
them for its later blocks (one copy per worker thread running blocks at the
same time); it keeps the tables of the few productions it ran last.

Needs Dask's distributed (Debian: python3-distributed).
"""
import collections
import hashlib
import operator
import pickle
import threading
import uuid
import warnings

try:
    import distributed as _dask
except ImportError as error:  # pragma: no cover - depends on the installation
    raise ImportError("kavramuon.distributed needs Dask's distributed (Debian: python3-distributed, "
                      f"pip: distributed): {error}") from error

import numpy as np

import kavramuon as _km
from kavramuon import _progress
from kavramuon._keywords import renamed as _renamed

__all__ = ["produce"]

# Productions whose tables a worker process keeps, the latest used.
KEPT_PRODUCTIONS = 4

_lock = threading.Lock()
# digest of the pickled production -> its idle copies in this process (most
# recently used last).
_idle = collections.OrderedDict()


def _run_block(digest, recipe, block):
    """A task: block `block` of the pickled production `recipe`, on a copy
    of it this process built before if there is an idle one."""
    with _lock:
        copies = _idle.get(digest)
        production = copies.pop() if copies else None
    if production is None:
        production = pickle.loads(recipe)  # builds the tables
    try:
        return production.run_block(block)
    finally:
        with _lock:
            _idle.setdefault(digest, []).append(production)
            _idle.move_to_end(digest)
            while len(_idle) > KEPT_PRODUCTIONS:
                _idle.popitem(last=False)


def _kept_copies():
    """How many copies of each production this process keeps (for tests and
    for a look at a cluster: client.run(kavramuon.distributed._kept_copies))."""
    with _lock:
        return {digest: len(copies) for digest, copies in _idle.items()}


def _worker_version():
    return _km.__version__


def _check_threads(threads):
    # The same values kavramuon.produce takes; a cluster runs one block per task.
    if threads is None:
        return
    if isinstance(threads, bool):
        raise TypeError("threads must be an integer, got bool")
    try:
        value = operator.index(threads)
    except TypeError:
        raise TypeError(f"threads must be an integer, got {type(threads).__name__}") from None
    if not 1 <= value <= _km.constants.kMaxThreads:
        raise ValueError(f"threads (None: one per available CPU) must be in [1, {_km.constants.kMaxThreads}], got {value}")


def _cannot_import(error):
    # A worker that cannot import kavramuon cannot unpickle the function it
    # is sent; Dask hands that back as an ImportError or as a bare Exception
    # wrapping one.
    return isinstance(error, ImportError) or any(name in str(error) for name in ("ModuleNotFoundError",
                                                                                 "ImportError",
                                                                                 "No module named"))


def _wait_for_a_worker(client, timeout):
    if client.scheduler_info().get("workers"):
        return
    warnings.warn("kavramuon.distributed.produce: no worker is connected to the scheduler; waiting for one" +
                  (f" for at most {timeout:g} s" if timeout is not None else " (timeout=None: as long as it takes)"),
                  RuntimeWarning, stacklevel=3)
    try:
        client.wait_for_workers(1, timeout=timeout)
    except (TimeoutError, _dask.TimeoutError) as error:
        raise TimeoutError(f"no worker joined the cluster within timeout={timeout:g} s: nothing was run") from error


def _check_workers(client):
    try:
        versions = client.run(_worker_version)
    except Exception as error:
        if not _cannot_import(error):
            raise
        raise RuntimeError(f"the workers cannot import kavramuon ({error}); install it there or put it on "
                           f"their PYTHONPATH") from error
    wrong = {worker: version for worker, version in versions.items() if version != _km.__version__}
    if wrong:
        worker, version = next(iter(wrong.items()))
        raise RuntimeError(f"worker {worker} has kavramuon {version}, this is {_km.__version__}: every process of "
                           f"a production needs the same version ({len(wrong)} of {len(versions)} workers differ)")


def _concatenate(parts):
    out = _km.KavraTracks()
    for key, first in parts[0].items():
        if key == "losses":
            out[key] = _km.KavraLosses({name: np.concatenate([part[key][name] for part in parts]) for name in first})
        else:
            out[key] = np.concatenate([part[key] for part in parts])
    return out


def produce(client, target, energy=None, distance=None, *, muons=None, seed=65539, threads=None, position=None,
            direction=None, record_losses=False, continuous_model=None, max_energy=None, block_size=4096,
            progress=None, timeout=None, n=None, emax=None):
    """kavramuon.produce on a Dask cluster: the same arguments, the same
    dict of arrays (identical to kavramuon.produce), with the blocks of the
    production run as tasks on the workers of `client`, any synchronous
    distributed.Client.

    threads is taken for the same call but the cluster sets the
    parallelism: one block per task, as many at once as the workers have
    threads. progress: None, True for a progress bar (as for
    kavramuon.produce) or progress(muons_done, muons_total), called on this
    thread as blocks arrive (in any order). The arguments are checked
    here before anything is sent; an error of a task (or Ctrl-C here)
    cancels the production's remaining tasks and is raised here.

    timeout: when no worker is connected, a RuntimeWarning says so and the
    call waits for one at most `timeout` seconds (None: as long as it
    takes), then raises TimeoutError. RuntimeError when the workers cannot
    import kavramuon or have another version of it. n= and emax= are the
    old names of muons= and max_energy= (DeprecationWarning).
    """
    muons = _renamed(muons, "muons", n, "n")
    max_energy = _renamed(max_energy, "max_energy", emax, "emax")
    if not isinstance(client, _dask.Client):
        raise TypeError(f"client must be a distributed.Client, got {type(client).__name__}")
    if client.asynchronous:
        raise ValueError("kavramuon.distributed.produce needs a synchronous distributed.Client")
    _check_threads(threads)
    if timeout is not None and (isinstance(timeout, bool) or not isinstance(timeout, (int, float)) or
                                not timeout >= 0):
        raise ValueError(f"timeout must be None or a number of seconds from 0, got {timeout!r}")
    if progress is not None and not isinstance(progress, bool) and not callable(progress):
        raise TypeError("progress must be None, True (a progress bar) or a callable progress(muons_done, "
                        f"muons_total), got {type(progress).__name__}")
    production = _km.KavraProduction(target, energy, distance, muons=muons, seed=seed, position=position,
                                      direction=direction, record_losses=record_losses,
                                      continuous_model=continuous_model, max_energy=max_energy,
                                      block_size=block_size)
    if production.blocks == 0:
        return production.run(threads=1)
    _wait_for_a_worker(client, timeout)
    _check_workers(client)
    recipe = pickle.dumps(production)
    digest = hashlib.sha256(recipe).hexdigest()
    blocks = production.blocks
    call = uuid.uuid4().hex[:12]
    keys = [f"kavramuon-block-{call}-{k}" for k in range(blocks)]
    futures = client.map(_run_block, [digest] * blocks, [recipe] * blocks, range(blocks), key=keys, pure=False)
    # Each block is fetched as soon as it is done, overlapping the transfers
    # with the computation and freeing the workers' memory on the way.
    pending = dict(zip(keys, futures))
    index = {key: k for k, key in enumerate(keys)}
    parts = [None] * blocks
    done = 0
    del futures
    bar = _progress.Bar() if progress is True else None
    if progress is False or progress is True:
        progress = bar
    try:
        for future, part in _dask.as_completed(list(pending.values()), with_results=True):
            k = index[future.key]
            parts[k] = part
            del pending[future.key]
            done += len(part["final_energy"])
            if progress is not None:
                progress(done, production.muons)
    except BaseException:
        client.cancel(list(pending.values()))
        raise
    finally:
        if bar is not None:
            bar.close()
    return _concatenate(parts)
