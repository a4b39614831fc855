"""Properties of the propagators (KavraMuon, KavraLayers) over their get_/set_
methods, which stay as they are: mu.seed = 7 is mu.set_seed(7), mu.track is
mu.get_track(). The checks, errors and documentation are the methods'."""

# property name -> (getter, setter or None, what it is)
_PROPAGATOR = {
    "seed": ("get_seed", "set_seed", "The seed last set (setting it restarts the generator; see set_seed)."),
    "random_engine": ("get_random_engine", "set_random_engine",
                      "The generator in use, a KavraRandomEngine (see set_random_engine)."),
    "record_losses": ("get_record_losses", "set_record_losses",
                      "Whether the stochastic interactions of each propagation are recorded."),
    "track": ("get_track", None, "The track at the end of the last propagation (get_track)."),
    "range": ("get_range", None, "Straight start-to-end distance of the last propagation, m (get_range)."),
    "path_length": ("get_tot_path", None, "Path length of the last propagation, m (get_tot_path)."),
    "stochastic_losses": ("get_stochastic_losses", None,
                          "The recorded interactions of the last propagation, KavraStochasticLoss records."),
    "losses": ("get_loss_arrays", None,
               "The recorded interactions of the last propagation as a KavraLosses table (get_loss_arrays)."),
}


def _property(cls, getter, setter, doc):
    get = getattr(cls, getter)
    put = getattr(cls, setter) if setter else None
    return property(lambda self: get(self), (lambda self, value: put(self, value)) if put else None, doc=doc)


def install(core):
    # KavraLayers.layer(i) is a layer's description: get_layer has no property.
    for cls, table in ((core.KavraMuon, _PROPAGATOR), (core.KavraLayers, _PROPAGATOR)):
        for name, (getter, setter, doc) in table.items():
            if name in vars(cls):
                raise RuntimeError(f"{cls.__name__}.{name} is defined twice")
            setattr(cls, name, _property(cls, getter, setter, doc))
