#!/usr/bin/python3
"""Writes a small ONNX model with the layout model's signature whose output is fixed.

Usage: fixed_output.py MODEL.json OUT.onnx

MODEL.json keys (all optional): input_name ("images"), output_name ("output0"),
input_size (1024, the side of the [1,3,S,S] input), shape ([1, N, 6]),
values (flat list of numbers, "nan"/"inf" allowed), dtype ("float", "int64", "uint8").
The output is the constant plus zero times the input's mean, so the input is consumed
and the runtime cannot fold the graph into a model without inputs.
"""
import json
import sys

import numpy as np
import onnx
from onnx import TensorProto, helper, numpy_helper

DTYPES = {"float": (np.float32, TensorProto.FLOAT),
          "int64": (np.int64, TensorProto.INT64),
          "uint8": (np.uint8, TensorProto.UINT8)}


def main():
    desc = json.load(open(sys.argv[1]))
    out_path = sys.argv[2]
    in_name = desc.get("input_name", "images")
    out_name = desc.get("output_name", "output0")
    size = int(desc.get("input_size", 1024))
    values = [float(v) for v in desc.get("values", [])]
    shape = desc.get("shape", [1, len(values) // 6, 6])
    np_type, onnx_type = DTYPES[desc.get("dtype", "float")]

    const = np.array(values, dtype=np.float32).reshape(shape).astype(np_type)
    nodes = [
        helper.make_node("Constant", [], ["rows"], value=numpy_helper.from_array(const, "rows")),
        helper.make_node("ReduceMean", [in_name], ["mean"], keepdims=0),
        helper.make_node("Constant", [], ["zero"], value=numpy_helper.from_array(np.array(0, np.float32), "zero")),
        helper.make_node("Mul", ["mean", "zero"], ["nothing"]),
    ]
    if onnx_type == TensorProto.FLOAT:
        nodes.append(helper.make_node("Add", ["rows", "nothing"], [out_name]))
    else:
        nodes.append(helper.make_node("Cast", ["nothing"], ["nothing_cast"], to=onnx_type))
        nodes.append(helper.make_node("Add", ["rows", "nothing_cast"], [out_name]))
    graph = helper.make_graph(
        nodes, "fixed_rows",
        [helper.make_tensor_value_info(in_name, TensorProto.FLOAT, [1, 3, size, size])],
        [helper.make_tensor_value_info(out_name, onnx_type, list(shape))])
    model = helper.make_model(graph, opset_imports=[helper.make_opsetid("", 14)])
    model.ir_version = 7
    onnx.checker.check_model(model)
    onnx.save(model, out_path)


if __name__ == "__main__":
    main()
