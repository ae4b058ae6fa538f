// The shape language of the command contract, the same text the backend's table uses
// (`invoke --list`, `invoke --records`):
//
//   'string' | 'number' | 'boolean' | 'null'   the JSON kinds
//   "'a'|'b'"                                  one of these strings
//   'Name'                                     a record of RECORDS
//   'S[]'                                      a list of S
//   'S?'                                       S or null
//
// Suffixes apply left to right ('string?[]' is a list of strings or nulls). ShapeType turns
// a shape into its TypeScript type, so the page's types are derived from the same text the
// contract test compares with the backend.

type Literals<S extends string> = S extends `'${infer A}'|${infer Rest}`
  ? A | Literals<Rest>
  : S extends `'${infer A}'`
    ? A
    : never;

/** The TypeScript type of shape `S`, with record names looked up in `R`. */
export type ShapeType<S extends string, R> = S extends `${infer Inner}[]`
  ? ShapeType<Inner, R>[]
  : S extends `${infer Inner}?`
    ? ShapeType<Inner, R> | null
    : S extends 'string'
      ? string
      : S extends 'number'
        ? number
        : S extends 'boolean'
          ? boolean
          : S extends 'null'
            ? null
            : S extends `'${string}'`
              ? Literals<S>
              : S extends keyof R
                ? RecordType<R[S], R>
                : never;

/** The object type of a record whose keys have the shapes in `F`. */
export type RecordType<F, R> = { -readonly [K in keyof F]: F[K] extends string ? ShapeType<F[K], R> : never };
