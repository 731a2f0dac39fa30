#!/usr/bin/python3
"""Writes a small ONNX model with the layout model's signature whose detection scores are
the mean values of regions of its input, so a test sees what the model saw.

Usage: region_means.py MODEL.json OUT.onnx

MODEL.json: {"input_size": S, "rows": [{"channel": c, "y": [y0, y1], "x": [x0, x1],
        "box": [x1, y1, x2, y2], "class": k}, ...]}
Row i of the output [1, N, 6] is box + [mean of input[0, c, y0:y1, x0:x1], k].
"""
import json
import sys

import numpy as np
import onnx
from onnx import TensorProto, helper, numpy_helper


def const(nodes, name, array):
    nodes.append(helper.make_node("Constant", [], [name], value=numpy_helper.from_array(array, name)))
    return name


def main():
    desc = json.load(open(sys.argv[1]))
    out_path = sys.argv[2]
    size = int(desc.get("input_size", 1024))
    rows = desc["rows"]
    nodes = []
    pieces = []
    for i, r in enumerate(rows):
        c = int(r["channel"])
        y0, y1 = r["y"]
        x0, x1 = r["x"]
        starts = const(nodes, f"starts{i}", np.array([c, y0, x0], np.int64))
        ends = const(nodes, f"ends{i}", np.array([c + 1, y1, x1], np.int64))
        axes = const(nodes, f"axes{i}", np.array([1, 2, 3], np.int64))
        nodes.append(helper.make_node("Slice", ["images", starts, ends, axes], [f"region{i}"]))
        nodes.append(helper.make_node("ReduceMean", [f"region{i}"], [f"mean{i}"], keepdims=0))
        one = const(nodes, f"one{i}", np.array([1], np.int64))
        nodes.append(helper.make_node("Reshape", [f"mean{i}", one], [f"score{i}"]))
        box = const(nodes, f"box{i}", np.array(r["box"], np.float32))
        cls = const(nodes, f"cls{i}", np.array([r["class"]], np.float32))
        nodes.append(helper.make_node("Concat", [box, f"score{i}", cls], [f"row{i}"], axis=0))
        pieces.append(f"row{i}")
    nodes.append(helper.make_node("Concat", pieces, ["flat"], axis=0))
    shape = const(nodes, "shape", np.array([1, len(rows), 6], np.int64))
    nodes.append(helper.make_node("Reshape", ["flat", shape], ["output0"]))
    graph = helper.make_graph(
        nodes, "region_means",
        [helper.make_tensor_value_info("images", TensorProto.FLOAT, [1, 3, size, size])],
        [helper.make_tensor_value_info("output0", TensorProto.FLOAT, [1, len(rows), 6])])
    model = helper.make_model(graph, opset_imports=[helper.make_opsetid("", 14)])
    model.ir_version = 7
    onnx.checker.check_model(model)
    onnx.save(model, out_path)


if __name__ == "__main__":
    main()
